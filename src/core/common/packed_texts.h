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

// packTexts for many films in a row (one file being read): the texts of
// several films share a block, so that the star texts of a hundred thousand
// films take a few hundred blocks from the heap instead of one each, and no
// block header or allocator rounding per text. A block
// lives while any text in it does, so the texts of a film dropped later keep
// their room until the block's other films go too: meant for texts that are
// loaded together and mostly kept together. One pool per thread.
// Copies the texts one after the other into one new block, each but an
// empty one followed by a '\0', and returns the block as one QString
// holding them all; ends[i] is set to where text i's room ends (an empty
// text takes no room). Views may point into the strings being replaced.
QString packTextBlock(const QStringView *texts, quint32 *ends, std::size_t count);

// A QString sharing `block`'s heap block for `size` units from `from` on
// (the unit after them must be a '\0'). Empty when size is 0.
QString sharedSlice(const QString &block, qsizetype from, qsizetype size);

class TextPool {
public:
    TextPool() = default;
    TextPool(const TextPool &) = delete;
    TextPool &operator=(const TextPool &) = delete;

    // As packTexts, with the room taken from the pool's current block.
    void pack(const QStringView *texts, QString *const *out, std::size_t count);
    // One text; empty gives a null string.
    QString take(QStringView text);

    // UTF-16 units of a block; a film's texts larger than a quarter of it
    // get a block of their own.
    static constexpr qsizetype kBlockUnits = 16384;

private:
    QString::DataPointer m_block; // the pool's own reference to its current block
    char16_t *m_next = nullptr;
    qsizetype m_left = 0;
};

} // namespace corvala
