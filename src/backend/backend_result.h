#pragma once
#include <QString>
#include <optional>
#include <utility>
#include <variant>

// Why a backend read failed.
struct BackendFailure
{
    enum class Kind {
        Request, // the request or its HTTP answer failed; message, type and code as the backend gave them
        Shape,   // an answer arrived but has the wrong shape; message says what is wrong
    };
    Kind kind = Kind::Request;
    std::optional<QString> message;
    std::optional<QString> type;
    std::optional<int> code;

    static BackendFailure request(std::optional<QString> message, std::optional<QString> type = std::nullopt,
                                  std::optional<int> code = std::nullopt)
    {
        // Assigned, not built from the moved optionals: g++ 12 then takes an
        // empty optional's text for uninitialised (GCC bug 80635).
        BackendFailure failure;
        if (message)
            failure.message = std::move(*message);
        if (type)
            failure.type = std::move(*type);
        failure.code = code;
        return failure;
    }
    static BackendFailure shape(const char *what) { return {Kind::Shape, QString::fromUtf8(what), {}, {}}; }
};

// What a backend read gives: its value or why it failed. Nothing is thrown,
// so an awaiting coroutine needs no try block (see docs/ARCHITECTURE.md on
// g++ 12 and coroutines).
template<typename T> class BackendResult
{
public:
    BackendResult() = default; // an empty value; QCoro::waitFor needs one
    BackendResult(T value) : m_state(std::move(value)) {}
    BackendResult(BackendFailure failure) : m_state(std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value() { return std::get<0>(m_state); }
    const T &value() const { return std::get<0>(m_state); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    const BackendFailure &failure() const { return std::get<1>(m_state); }

private:
    std::variant<T, BackendFailure> m_state;
};
