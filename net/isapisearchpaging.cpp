/*
 * Decides, page by page, whether a paged recording search asks for another page: Advance checks
 * status, count, overflow, repeats, the announced total and the page limit in that order, and
 * moves the position on only when all pass. Restart resets position, page count and last key so
 * one object can serve a new search.
 */
#include "net/isapisearchpaging.h"

#include <limits>

namespace {

// What tells one page from the next: its count and its first and last match.
QString pageKey(const Isapi_CMSearchResult& page)
{
    // Needs a non-empty matchList, as first() and last() need an item; a page of 100 gives "100"
    // followed by two groups of four fields.
    QString key = QString::number(page.numOfMatches);
    for (const Isapi_SearchMatchItem* match : {&page.matchList.first(), &page.matchList.last()}) {
        key += QLatin1Char('|') + match->trackID + QLatin1Char('|') + match->playbackURI + QLatin1Char('|')
               + match->startTime.toString(Qt::ISODate) + QLatin1Char('|') + match->endTime.toString(Qt::ISODate);
    }
    return key;
}

} // namespace

void IsapiSearchPaging::Restart()
{
    position = 0;
    pages = 0;
    lastPageKey.clear();
    repeated = false;
}

bool IsapiSearchPaging::Advance(const Isapi_CMSearchResult& page, QString& stopReason)
{
    stopReason.clear();
    repeated = false;
    ++pages;
    if (page.responseStatusStrg.compare(QLatin1String("MORE"), Qt::CaseInsensitive) != 0)
        return false;

    const int matches = page.numOfMatches;
    if (matches <= 0) {
        stopReason = QStringLiteral("the device reports more results but sent %1 at index %2")
                         .arg(matches)
                         .arg(position);
        return false;
    }
    // Written as a subtraction so the check cannot overflow itself: at position 2147483600 a page
    // of 100 stops here.
    if (matches > std::numeric_limits<int>::max() - position) {
        stopReason = QStringLiteral("the device reports %1 matches at index %2; the position would overflow")
                         .arg(matches)
                         .arg(position);
        return false;
    }
    if (!page.matchList.isEmpty()) {
        const QString key = pageKey(page);
        if (key == lastPageKey) {
            repeated = true;
            stopReason = QStringLiteral("the device sent the same page again at index %1; the position does not "
                                        "advance")
                             .arg(position);
            return false;
        }
        lastPageKey = key;
    }
    // With totalMatches 1000, position 900 and 100 matches, 1000 >= 1000 ends the search although
    // the answer said MORE.
    if (page.totalMatches >= 0 && position + matches >= page.totalMatches) {
        stopReason = QStringLiteral("the device reports more results beyond the %1 it announced")
                         .arg(page.totalMatches);
        return false;
    }
    if (pages >= MaxPages) {
        stopReason = QStringLiteral("the device still reports more results after %1 pages").arg(pages);
        return false;
    }
    position += matches;
    return true;
}
