#pragma once

// A device query whose answer handling a harness calls directly, as the
// query's base does with a transported answer: no request is sent.

#include <QByteArray>
#include <QString>

#include "net/restapi_base.h"

template <class Query>
class OpenQuery : public Query
{
public:
    OpenQuery()
        : Query(nullptr)
    {
        this->RESTApi_Base::SetParameters(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("10.0.0.5"),
                                          80, QStringLiteral("dev-1"));
    }
    bool feed(const QByteArray& body) { return this->HandleAnswer(body); }
    // The answer after the device refused the query's first request with
    // HTTP 404 (an ISAPI camera's own channel lists, after the proxy list).
    bool feedAfterRefusal(const QByteArray& body)
    {
        this->HandleFailure(203, QStringLiteral("Not Found"), 404);
        return this->HandleAnswer(body);
    }
};
