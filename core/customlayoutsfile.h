#pragma once

#include <QString>
#include <QVector>

#include "core/records.h"

class QDomNode;

namespace YVN {

// Reads the layouts file fileName ("custom_layouts.xml", root "custom_layouts")
// of the configuration folder and appends every readable "layout" entry to
// layouts, which is not emptied first. Entries without content are skipped. Of
// a damaged (not well-formed) file the complete entries before the damage are
// read, and a copy of the file is kept as "<file>.<yyyyMMdd-hhmmss>.damaged".
// False when the file cannot be opened, holds no "custom_layouts" root or
// nothing readable; layouts is then unchanged.
bool LoadCustomLayouts(QString fileName, QVector<YVN::CustomLayout>& layouts);

// Fills layout from one "layout" element; false when node is null or has no
// child node.
bool LoadCustomLayout_fromNode(QDomNode* node, YVN::CustomLayout& layout);

// Replaces the file atomically with every layout, in order. False when
// anything fails; the previous file is then left as it was.
bool SaveCustomLayouts(QString fileName, QVector<YVN::CustomLayout>& layouts);

} // namespace YVN
