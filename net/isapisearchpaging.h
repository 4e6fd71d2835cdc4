#pragma once

#include <QString>

#include "net/isapirecords.h"

// How a paged ISAPI recording search goes on. Each answer that says "MORE"
// asks for the next page, from the position advanced by the page's
// "numOfMatches". A device's answers must not keep that going for ever or
// make the position wrap, so a "MORE" is not followed when
//   - the page reports no match (the same page would be asked for again),
//   - the page repeats the previous one (the device ignores the position),
//   - the position would pass the largest int, or reaches the total the
//     device announced ("totalMatches"),
//   - MaxPages pages have been read.
// Used by the search query of the main window and by the recording search
// worker; one object per search, on that search's thread.
class IsapiSearchPaging
{
public:
    // Pages of one search at most: 100 matches a page make 100000 recordings
    // of a channel in a day, far more than a recorder keeps.
    static constexpr int MaxPages = 1000;

    // Starts a new search at position 0.
    void Restart();
    // Index of the first match of the next page.
    int Position() const { return position; }
    int Pages() const { return pages; }

    // Takes one answered page. True when the next page is to be asked for
    // (at Position()). False when the search ends: stopReason is then empty
    // when the device said it was done, and otherwise tells why its "MORE"
    // is not followed.
    bool Advance(const Isapi_CMSearchResult& page, QString& stopReason);
    // True when the page Advance took last repeats the one before it: its
    // matches were handed on already and are to be dropped.
    bool RepeatedPage() const { return repeated; }

private:
    int position = 0;
    int pages = 0;
    QString lastPageKey;
    bool repeated = false;
};
