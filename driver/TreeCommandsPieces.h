// SPDX-License-Identifier: MIT
// A file of check or fix read in pieces of whole lines and converted piece
// by piece: each run of lines by the engine of the file's rule from a line
// start (with a line feed ending every line, each line starts afresh), the
// lines whose blanks are syntax (tree/TextFiles.h) copied as they stand.
#pragma once

#include <cstdint>
#include <span>

#include "driver/TreeCommandsFile.h"
#include "tree/TextFiles.h"

enum class PieceOutcome : uint8_t {
    Completed,
    ReadFailed,
    LineTooLong, // a line passes the last column, or is longer than a piece
    Stopped,     // the taker asked to stop
};

// Takes one converted piece: In as read, Out as converted (In itself when
// nothing in it can change), the number of In's first line, and whether it
// is the last piece. Returns false to stop.
struct PieceTaker {
    bool (*Take)(void* Context, std::span<const uint8_t> In, std::span<const uint8_t> Out,
                 uint64_t FirstLine, bool Last);
    void* Context;
};

// Reads the file from Handle piece by piece (the first Filled bytes are in
// Worker.Piece already, all of the file when Ended), converts each piece by
// Rule and hands it to Take.
PieceOutcome ConvertPieces(FileWorker& Worker, int Handle, uint32_t Filled, bool Ended,
                           TabSyntax Syntax, const FileRule& Rule, const PieceTaker& Take);

// Sets the worker's table to stops every Width columns; false for a width
// the table cannot hold.
bool UseWidth(FileWorker& Worker, uint8_t Width);
