#include "OrlentisAccounts/SupportRedaction.h"

#include <QList>

#include <gtest/gtest.h>

using orlentis::SupportRedaction;

namespace {

struct RedactionRow {
    const char* name;
    QString input;
    QString expected;
};

} // namespace

TEST(SupportRedactionTest, RedactsLinksKeysAndHeaders)
{
    const QList<RedactionRow> rows{
        {"plain text", QStringLiteral("nothing to see here"), QStringLiteral("nothing to see here")},
        {"whole rtsp link", QStringLiteral("open rtsp://admin:pw@10.0.0.5:554/a/b/c?channel=1#frag now"),
         QStringLiteral("open rtsp://<redacted>@10.0.0.5:554/<redacted>/<redacted>/<redacted>?channel=<redacted>#<redacted> now")},
        {"upper-case scheme glued to a word", QStringLiteral("xHTTP://u@h/p"),
         QStringLiteral("xHTTP://<redacted>@h/<redacted>")},
        {"host only", QStringLiteral("http://cam.local:80"), QStringLiteral("http://cam.local:80")},
        {"scheme alone", QStringLiteral("see https://"), QStringLiteral("see https://")},
        {"slashes and query pieces", QStringLiteral("http://h/a//b/?x&y=&z=1"),
         QStringLiteral("http://h/<redacted>//<redacted>/?x&y=&z=<redacted>")},
        {"link ends at a quote", QStringLiteral("\"http://h/p\" password=x"),
         QStringLiteral("\"http://h/<redacted>\" password=<redacted>")},
        {"keys and ampersand", QStringLiteral("password=abc&user=me&token=t1"),
         QStringLiteral("password=<redacted>&user=me&token=<redacted>")},
        {"blank after equals is kept", QStringLiteral("password= abc"), QStringLiteral("password= abc")},
        {"blank after colon is skipped", QStringLiteral("password:  abc"), QStringLiteral("password:  <redacted>")},
        {"json member", QStringLiteral("{\"apiKey\":\"k-1\",\"name\":\"n\"}"),
         QStringLiteral("{\"apiKey\":\"<redacted>\",\"name\":\"n\"}")},
        {"longer key ending in a key name", QStringLiteral("sessionToken=abc tokens=abc"),
         QStringLiteral("sessionToken=<redacted> tokens=abc")},
        {"authorization header", QStringLiteral("AUTHORIZATION: Basic xyz http://u:p@h/\\rest"),
         QStringLiteral("AUTHORIZATION: <redacted>\\rest")},
        {"sdp control line", QStringLiteral("a=control:rtsp://h/track1\r\nm=video"),
         QStringLiteral("a=control:<redacted>\r\nm=video")},
        // A quoted value with an escaped quote is redacted whole, not up to the escaped quote.
        {"escaped quote in a quoted value", QStringLiteral("{\"password\":\"ab\\\"cd\",\"x\":1}"),
         QStringLiteral("{\"password\":\"<redacted>\",\"x\":1}")},
        // A password holding "/" must not end the authority before the "@".
        {"password with a slash", QStringLiteral("rtsp://u:p/w@h/x"), QStringLiteral("rtsp://<redacted>@h/<redacted>")},
        {"password with a question mark", QStringLiteral("rtsp://u:p?q@h:554/x"),
         QStringLiteral("rtsp://<redacted>@h:554/<redacted>")},
        {"description from the support form", QStringLiteral("https://u:p@h/?k=v"),
         QStringLiteral("https://<redacted>@h/?k=<redacted>")},
        {"non-ASCII kept", QStringLiteral("Kamera \u00fc password=\u00e4\u00f6 \U0001F600"),
         QStringLiteral("Kamera \u00fc password=<redacted> \U0001F600")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SupportRedaction::redactURLs(row.input), row.expected) << row.name;
}
