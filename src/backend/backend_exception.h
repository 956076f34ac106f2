#pragma once
#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

// The failure of a backend request: anything that went wrong with the
// request or with the HTTP answer.
class BackendException : public std::exception
{
public:
    BackendException(std::optional<QString> message, std::optional<QString> type = {},
                     std::optional<int> code = {})
        : message(std::move(message)), type(std::move(type)), code(code),
          m_what((this->message ? *this->message : QStringLiteral("null")).toStdString())
    {
    }
    const char *what() const noexcept override { return m_what.c_str(); }

    std::optional<QString> message;
    std::optional<QString> type;
    std::optional<int> code;

private:
    std::string m_what;
};

// An answer that arrived but has the wrong shape.
class BackendTypeFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throwing from inside a coroutine goes through these (g++ 12 rejects some
// literal arguments to exception constructors there).
[[noreturn]] inline void throwTypeFailure(const std::string &what) { throw BackendTypeFailure(what); }
[[noreturn]] inline void throwFailure(const std::string &what) { throw std::runtime_error(what); }
