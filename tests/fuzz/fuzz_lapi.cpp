// libFuzzer harness: a LAPI answer body, as each LAPI query reads it (the
// JSON envelope, then the query's own parsing), and the repeated-key scan
// that guards Qt's JSON reader.

#include "fuzzsupport.h"
#include "openquery.h"
#include "net/jsonanswer.h"
#include "net/restapi_uniview.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzSupport::bytes(data, size);

    QString key;
    const bool repeated = FindRepeatedJsonKey(body, &key);
    QJsonDocument document;
    QString error;
    if (repeated)
        FuzzSupport::require(!ReadJsonAnswer(body, document, error), "an answer with a repeated key is refused");

    OpenQuery<GetDeviceInfo_Uniview> identity;
    identity.feed(body);
    OpenQuery<GetVideoSourceInfo_Uniview> channels;
    channels.feed(body);
    OpenQuery<GetMediaProfiles_Uniview> streams;
    streams.videoSourceToken = QStringLiteral("1");
    streams.feed(body);
    // Without a receiver the search frees the spans it made.
    OpenQuery<GetSearchVideoEvents_Uniview> search;
    search.feed(body);
    return 0;
}
