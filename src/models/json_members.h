#pragma once
#include <QString>
#include "base/exact_utf8.h"
#include <nlohmann/json.hpp>

// Reading members of backend documents: missing or null gives the default,
// a member of another JSON type throws a type error.
inline QString optionalString(const nlohmann::json &object, const char *key, const QString &fallback)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw nlohmann::json::type_error::create(
            302, std::string("type '") + it->type_name() + "' is not a subtype of type 'String?' for '" + key + "'",
            &*it);
    return exactFromUtf8(it->get_ref<const std::string &>());
}

inline qint64 optionalInteger(const nlohmann::json &object, const char *key, qint64 fallback)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_number_integer())
        throw nlohmann::json::type_error::create(
            302, std::string("type '") + it->type_name() + "' is not a subtype of type 'int?' for '" + key + "'", &*it);
    return it->get<qint64>();
}
