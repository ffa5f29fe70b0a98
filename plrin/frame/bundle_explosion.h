// Bundle explosion: a bundle item (INM:AssemblyType 'B') turned into a priced tree of its
// components, and the rows of that tree a bundle tree shows.
//
// BuildSourceQ explodes the item in the calling thread's INMASTER buffer into SourceQ, down to five
// levels: quantities multiplied along each path, each component priced from its preferred vendor
// (lowest priority; the first such row wins) or its default purchase price, and the cost of a
// zero-priced sub-bundle rolled up from its components, deeper levels first. Every row starts
// expanded or collapsed by the low byte of GLOBALREPORTLIMIT. It also fills AssemblyQ with the
// component rows of the bundle's tree (each stored row once, priced), sets BundleTotal and builds
// DisplayQ. Component rows are read by key, bundle by bundle, so a build costs what the bundle holds,
// not what the component file holds. The files are only read, through managers of its own: no record
// buffer of the thread changes.
//
// A bundle that would contain itself (the bundle being exploded, or one of a node's ancestors, listed
// again below) is listed where it appears but not exploded again: stored rows that form a circle end
// there instead of repeating down to the fifth level.
//
// BuildDisplayQ rebuilds DisplayQ from SourceQ and its expanded flags: a collapsed bundle hides every
// row below it.
#pragma once

#include <cstdint>

#include "plrin/frame/globals.h"

namespace plr::in {

// Exported procedures (no arguments).
void BuildSourceQ();
void BuildDisplayQ();

// The SourceQ row of a build's row number (nullptr when there is none).
SourceQRow* FindSourceRow(std::uint32_t sqRecordId);
// Sets the expanded flag of a bundle row; true when it changed (rows that are not bundles never change).
bool SetBundleExpanded(std::uint32_t sqRecordId, bool expanded);
// Expands every row whose flag is 0 / contracts every row whose flag is 1; true when any changed.
bool ExpandAllBundles();
bool ContractAllBundles();

// The position (0-based) of the top-level component that holds a SourceQ row: the row itself when
// it is of level 1, otherwise the nearest level-1 row above it. -1 when there is none.
int TopLevelRowOf(std::uint32_t sqRecordId);

}  // namespace plr::in
