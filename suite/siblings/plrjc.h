// The cost code lookup of the suite's job cost library (plrjc).
#pragma once

namespace plr::siblings {

// The cost codes of the cost code dictionary (JCCODE) with a cost type letter (L, M, S, E, G, B).
// CODETYPEGROUPFIELD holds the cost code to start from: its first COSTCODELEN characters are the
// code, the next one the cost type (M when none). Selecting answers GLOBALRESPONSE 1, leaves the
// chosen row in the JCCODE buffer and the chosen code, padded to COSTCODELEN, followed by the cost
// type in CODETYPEGROUPFIELD. Closing answers 2 (1 when not selecting) and leaves
// CODETYPEGROUPFIELD as it was.
void CODETYPELOOKUP();

}  // namespace plr::siblings
