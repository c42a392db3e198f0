#pragma once

#include "table/TextGrid.h"

#include <QStringList>

#include <memory>

namespace rilo::testing {

// A grid from rows of '|'-separated cell texts; short rows leave their last cells empty.
TextGrid gridOf(const QStringList& rows);

// A pair list of six pairs, strongest first: a tie in r (rows 2 and 3), empty p and ρ, names that differ
// only in case, and names whose digits sort by value ("x2", "x10").
std::shared_ptr<const TextGrid> smallPairList();

} // namespace rilo::testing
