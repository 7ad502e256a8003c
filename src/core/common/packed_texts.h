#pragma once
// Several short texts that live and die together (the fields of one film)
// stored in one heap block instead of one block each.

#include <QString>
#include <QStringView>

#include <cstddef>

namespace corvala {

// Sets *out[i] to a text equal to texts[i], for i < count. Every non-empty
// text is copied into one shared block; empty texts become null strings. The
// results are ordinary QStrings: copying one shares the block, changing one
// gives it a block of its own, and the block is freed with the last text
// that uses it (one surviving text keeps the whole block). Each text in the
// block is followed by a '\0', as Qt keeps its own strings.
//
// The views must not point into the strings being assigned.
void packTexts(const QStringView *texts, QString *const *out, std::size_t count);

} // namespace corvala
