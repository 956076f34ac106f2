// Backend answers as they arrive (status, content type, body): the error
// mapping, then the document or listing readers and the notice read from
// the first document. A failed request is a failure of kind Request, a wrong
// shape one of kind Shape, and nothing else; what is read is what the answer holds.
#include "fuzz_support.h"

#include "backend/backend_client.h"
#include "backend/backend_result.h"
#include "backend/database_service.h"
#include "base/content_type.h"
#include "models/message_model.h"

namespace {

constexpr int kStatuses[] = {200, 201, 204, 299, 304, 400, 401, 404, 409, 429, 500, 502, 503, 599};
constexpr const char *kContentTypes[] = {
    "application/json",
    "application/json; charset=UTF-8",
    "application/json; charset=utf-16le",
    "Application/JSON; charset=\"latin1\"",
    "application/json; charset=no-such-set",
    "text/html",
    "text/plain; charset=utf-8",
    "",
};

// The answer's text as the client decodes it (Latin-1 unless told).
std::optional<QString> decoded(const QByteArray &body, const QByteArray &contentType)
{
    return decodeBody(body, contentType, QStringConverter::Latin1);
}

// Compares the notice with the JSON it was read from, member by member, then checks that toJson
// writes the count back unchanged.
void checkNotice(const nlohmann::json &data)
{
    MessageModel m;
    try {
        m = MessageModel::fromDocument(data);
    } catch (const nlohmann::json::type_error &) {
        return; // a member of the wrong type: the notice falls back to the empty one
    }
    fuzz::check(m.status == QLatin1String("ok"), "a notice read from a document has status ok");
    const auto text = [&](const char *key, const QString &read) {
        const auto it = data.find(key);
        if (it == data.end() || it->is_null()) {
            fuzz::check(read.isEmpty(), "a missing text member reads as empty", QString::fromLatin1(key));
            return;
        }
        // fromDocument has accepted the document by now, so this member is expected to be a
        // string; get_ref would throw on another type, outside the try above, and end the run.
        const std::string &s = it->get_ref<const std::string &>();
        if (fuzz::skipKnown() && s.rfind("\xEF\xBB\xBF", 0) == 0)
            return;
        fuzz::check(read.toStdString() == s, "a text member reads as its text, exactly",
                    QString::fromLatin1(key) + u' ' + fuzz::show(read));
    };
    text("btn_text", m.message.btnText);
    text("btn_url", m.message.btnUrl);
    text("img_url", m.message.imgUrl);
    text("title", m.message.title);
    text("msg", m.message.msg);
    const auto count = data.find("count");
    // Absent and null both count as 0. The comparison is in 64 bits, so a stored 4294967296 cut to
    // 32 bits on the way would show up as 0.
    const qint64 expected = count == data.end() || count->is_null() ? 0 : count->get<qint64>();
    fuzz::check(m.message.count == expected, "the count reads as stored, in full");
    const auto out = m.toJson();
    fuzz::check(out["message"]["count"].get<qint64>() == expected, "the written count is the read one");
}

// Derives the expected failure from the raw answer by a second parse and compares it with e. Each
// early return settles a simpler case, so the member checks at the end see only a JSON object.
void checkFailure(const BackendFailure &e, int status, const QByteArray &contentType, const QByteArray &body)
{
    const std::optional<QString> text = decoded(body, contentType);
    if (!text)
        return; // not valid in its charset
    // A status below 400 is expected to fail only when its body can't be read as JSON, so there is
    // no error object to compare.
    if (status < 400) {
        fuzz::check(contentType.toLower().contains("application/json"),
                    "an answer in time is refused only for its JSON");
        return;
    }
    if (!contentType.toLower().contains("application/json")) {
        fuzz::check(e.message == *text && !e.type && !e.code, "a failed answer that is not JSON is its text");
        return;
    }
    // With exceptions off, bad JSON gives a discarded value rather than a throw, and is tested
    // below.
    const auto json = nlohmann::json::parse(text->toStdString(), nullptr, false);
    const int depth = fuzz::jsonDepth(text->toUtf8().constData(), size_t(text->toUtf8().size()));
    // This leaves out three depths: with a bound of 100 they would be 100, 101 and 102. Up to 99
    // an object's members must be read, and from 103 on the answer must count as having no object.
    if (depth > BackendClient::kDeepestJson - 1 && depth < BackendClient::kDeepestJson + 3)
        return; // at the bound: either reading is right
    if (json.is_discarded() || !json.is_object() || depth > BackendClient::kDeepestJson) {
        fuzz::check(!e.type && !e.code, "a failed answer without an object names no type or code");
        return;
    }
    const auto member = [&](const char *key) -> std::optional<std::string> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    const auto message = member("message");
    // Presence is compared before content: a message of 5 is not a string, so the failure must
    // have none, while an empty string must arrive as present and empty.
    fuzz::check(message.has_value() == e.message.has_value() && (!message || e.message->toStdString() == *message),
                "the failure's message is the answer's, exactly", e.message.value_or(QStringLiteral("<none>")));
    const auto type = member("type");
    fuzz::check(type.has_value() == e.type.has_value() && (!type || e.type->toStdString() == *type),
                "the failure's type is the answer's, exactly");
    const auto code = json.find("code");
    // A code of 404.0 is a floating-point number, so it counts as no code. Presence is compared
    // here, not the value.
    const bool hasCode = code != json.end() && code->is_number_integer();
    fuzz::check(hasCode == e.code.has_value(), "the failure has a code when the answer has one");
}

} // namespace

// Byte 0 picks the status, byte 1 the content type; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Both selector bytes are required; an input of exactly two gives an empty body.
    if (size < 2)
        return 0;
    // The remainder maps any byte to a table entry: 19 % 14 = 5 picks status 400.
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray contentType = kContentTypes[data[1] % std::size(kContentTypes)];
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    BackendResult<BackendAnswer> read = BackendClient::answerFrom(status, contentType, body);
    if (!read) {
        fuzz::check(read.failure().kind == BackendFailure::Kind::Request, "an answer's failure is a failed request");
        checkFailure(read.failure(), status, contentType, body);
        return 0;
    }
    const BackendAnswer &answer = read.value();
    fuzz::check(status < 400, "a failed status never reads as an answer");
    const std::optional<QString> text = decoded(body, contentType);
    fuzz::check(text.has_value(), "an answer read is valid in its charset");
    if (!answer.isJson) {
        fuzz::check(answer.text == *text, "an answer that is not JSON is its text");
        const auto list = DatabaseService::documentListFrom(answer);
        fuzz::check(!list && list.failure().kind == BackendFailure::Kind::Shape, "a text answer is not a listing");
        return 0;
    }
    // This parse may throw, which is a check as well: text the client accepted but the parser
    // rejects ends the run.
    fuzz::check(answer.json == nlohmann::json::parse(text->toStdString()), "a JSON answer is its JSON");
    const QByteArray utf8 = text->toUtf8();
    // One level above the bound is tolerated here, which lies within the range checkFailure leaves
    // open.
    fuzz::check(fuzz::jsonDepth(utf8.constData(), size_t(utf8.size())) <= BackendClient::kDeepestJson + 1,
                "no answer deeper than the bound is accepted");
    const nlohmann::json json = answer.json;

    // The configuration document.
    if (const auto document = DatabaseService::documentFrom(json)) {
        fuzz::check(document->data == json, "the document holds the answer");
        checkNotice(document->data);
    } else {
        // An object may be refused only for a $permissions member that is present and not an
        // array; one without that member must be accepted.
        fuzz::check(document.failure().kind == BackendFailure::Kind::Shape &&
                        (!json.is_object() || (json.contains("$permissions") && !json.at("$permissions").is_array())),
                    "only a wrong shape is refused");
    }

    // A listing.
    if (const auto list = DatabaseService::documentListFrom(answer)) {
        // A call of at throws when the member is absent, so an accepted listing without total or
        // documents ends the run too.
        fuzz::check(list->total == json.at("total").get<qint64>(), "the total reads in full");
        fuzz::check(list->documents.size() == qsizetype(json.at("documents").size()), "every document is listed");
        if (!list->documents.isEmpty())
            checkNotice(list->documents.first().data);
    } else {
        fuzz::check(list.failure().kind == BackendFailure::Kind::Shape, "a listing is refused only for its shape");
    }
    return 0;
}
