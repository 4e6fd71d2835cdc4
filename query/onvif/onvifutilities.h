#pragma once

// Free functions of the ONVIF client: request authentication set-ups, small
// text helpers, and the copies of search results that the client hands to its
// callers. None of them logs; results are booleans or texts.

#include <vector>

#include <QByteArray>
#include <QString>

#include "soapStub.h"

struct soap;

// True when needle occurs in text at a position above 0 (case-sensitive);
// a needle found only at the very first character does not count.
bool containsString(QString needle, QString text);

// The text between the first startMarker (found at a position above 0) and
// the next endMarker after it; empty when either is missing.
QString getKeyValue(QString startMarker, QString endMarker, QString text);

// Copies the UTF-8 form of text into buffer, at most size - 1 bytes, and
// terminates it; true when the whole text fitted. A cut may split a
// multi-byte character: the buffer is for the engine, which takes bytes.
bool CopyStdStringToCharArray(char* buffer, int size, QString text);

// Splits the UTF-8 form of text at every byte of the UTF-8 form of delimiters
// (runs count as one, no empty tokens) and appends the tokens to tokens.
void tokenize(QString delimiters, QString text, std::vector<QString>& tokens);

// True when one of the values is exactly "auth".
bool canAuth(std::vector<QString> values);

// WS-Security UsernameToken (id "User") with a password digest or the text
// password, and a Timestamp (id "Time") without expiry, on the next request of
// the context. Registers the WS-Security plugin first. False when the token or
// the Timestamp could not be added.
bool AddAuthentication_TokenDigest_WSSE(soap* context, const char* user, const char* password);
bool AddAuthentication_TokenText_WSSE(soap* context, const char* user, const char* password);

// Primes the context's HTTP digest plugin (registered here) from a Digest
// challenge in headerText (the nonce and qop of the text, the realm the engine
// recorded), so that the next request carries digest credentials. False, with
// nothing primed, when the text holds no "WWW-Authenticate: Digest" challenge.
// The strings the context then points to live in the context's own memory
// and go with soap_end(); nothing is left on the heap.
bool AddAuthentication_TokenDigest_HTTP(soap* context, QString headerText, QString user, QString password);

// Replaces the file with the UTF-8 form of text; failures are ignored.
void FileOut(QString path, QString text);

// Copies of answer records into heap records of the caller (see
// onvifmemory.h: release them with OnvifDelete, or OnvifClear for a record
// held by value). Each copy is complete: nothing in "to" refers to "from",
// which may be freed right after.
// - The endpoint reference: Address and ReferenceParameters (with its channel
//   instance); any-elements and any-attributes are not copied.
void Copy_wsa5__EndpointReferenceType(wsa5__EndpointReferenceType* to, wsa5__EndpointReferenceType* from);
// - An event result: recording and track tokens, time, start-state flag, and
//   of the event its message (literal XML), both endpoint references and the
//   topic's dialect (the topic expression itself is not copied).
void Copy_tt_FindEventResult(tt__FindEventResult* to, tt__FindEventResult* from);
// - A recording: token, content, status, source, earliest and latest
//   recording; its tracks are appended after those "to" already holds.
void Copy_tt_RecordingInformation(tt__RecordingInformation* to, tt__RecordingInformation* from);

// The raw traffic of an engine context, for a developer who hooks these into
// its fsend/frecv callbacks: appended to "_DEBUG_SENT.txt" and
// "_DEBUG_RECV.txt" in the working folder. Passwords, password digests and
// Authorization header values are written as "***", so no secret reaches the
// files. Nothing in the program calls them.
extern "C" void DEBUG_LOG_SEND(const char* data, int length);
extern "C" void DEBUG_LOG_RECV(const char* data, int length);

// The masking the debug dumps apply, also for log lines of raw SOAP text:
// the content of every Password element and every (Proxy-)Authorization
// header value become "***". For text that arrives in pieces, insidePassword
// carries over whether the last piece ended inside a password element.
QByteArray MaskSoapSecrets(const QByteArray& data, bool* insidePassword = nullptr);
