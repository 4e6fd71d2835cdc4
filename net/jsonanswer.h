#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

// Reading of LAPI answers (JSON).
//
// Qt 5.15's JSON reader keeps the values of an object's repeated keys when it
// drops them: an answer such as {"a": {...}, "a": {...}, ...} costs about
// five times its size in memory that is never freed, on every parse (a
// 130 KiB answer loses some 700 KiB, 1.3 MiB about 7 MiB). Devices never
// repeat a key, so an answer that does is refused before Qt reads it.

// Finds the first key that one object of the JSON text holds twice (keys
// compared as the reader decodes them, escapes included). True, with the key
// in repeatedKey, when there is one. The text is only scanned for strings and
// brackets; whether it is valid JSON is left to the reader.
bool FindRepeatedJsonKey(const QByteArray& json, QString* repeatedKey = nullptr);

// Reads a device's JSON answer: refused (false, with the reason in
// errorText) when an object repeats a key, when it is not JSON or when its
// top level is not an object.
bool ReadJsonAnswer(const QByteArray& body, QJsonDocument& document, QString& errorText);
