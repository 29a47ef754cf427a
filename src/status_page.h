#pragma once

#include <QByteArray>
#include <QString>

#include "terminal_text.h"

namespace tavrin {

inline constexpr char kServerMarker[] = "DUZODIvudud";

// Whether a page comes from a gateway server: it carries the marker anywhere,
// in its own case.
bool hasServerMarker(const QByteArray &page);

// What the scan reports for one host's root page.
struct statusPage {
    bool hasMarker = false;
    QString modemLines;  // one line per modem, states translated; empty when none
    QString queueText;   // label and queue figure; empty when the page shows none
};

// Reads a root page by byte tests at fixed distances, no HTML parsing.
// The modem lines and the queue are read only from a gateway page; their
// states are translated in colour or plain, and the server's bytes in them
// are shown as the destination is to show them.
statusPage scanStatusPage(const QByteArray &page, bool colour, Destination destination);

}  // namespace tavrin
