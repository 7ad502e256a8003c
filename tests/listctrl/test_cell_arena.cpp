#include "core/listctrl/cell_arena.h"
#include "core/listctrl/list_ctrl_data.h"
#include "support/test_runner.h"

#include <QTest>

#include <cstdint>
#include <cstring>

using namespace corvala;

namespace {

struct Block {
    unsigned char *p;
    std::size_t bytes;
    unsigned char mark;
};

// Fills every block with its own byte and checks afterwards that no block
// was overwritten by another: blocks that overlap, or a slab too short for
// what it handed out, show up here.
bool blocksIntact(const std::vector<Block> &blocks)
{
    for (const Block &b : blocks)
        for (std::size_t i = 0; i < b.bytes; ++i)
            if (b.p[i] != b.mark)
                return false;
    return true;
}

} // namespace

class TestCellArena : public QObject {
    Q_OBJECT

private slots:
    // Sizes of one row's cells in the lists of the program (history rows,
    // film rows) and odd sizes, in numbers that span many slabs, among them
    // the huge-page ones.
    void blocksAreDistinctAndAligned_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("count");
        QTest::newRow("film rows") << int(11 * sizeof(ListCell)) << 20000;
        QTest::newRow("history rows") << int(6 * sizeof(ListCell)) << 5000;
        QTest::newRow("odd size") << 37 << 70000;
        QTest::newRow("one byte") << 1 << 1000;
        QTest::newRow("largest pooled") << 64 * 1024 << 40;
        QTest::newRow("beyond the pool") << 64 * 1024 + 1 << 8;
    }
    void blocksAreDistinctAndAligned()
    {
        QFETCH(int, bytes);
        QFETCH(int, count);
        CellArena arena;
        std::vector<Block> blocks;
        for (int i = 0; i < count; ++i) {
            auto *p = static_cast<unsigned char *>(arena.allocate(std::size_t(bytes), alignof(ListCell)));
            QVERIFY(p);
            QCOMPARE(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), std::uintptr_t(0));
            const auto mark = static_cast<unsigned char>(i % 251 + 1);
            std::memset(p, mark, std::size_t(bytes));
            blocks.push_back({p, std::size_t(bytes), mark});
        }
        QVERIFY(blocksIntact(blocks));
        for (const Block &b : blocks)
            arena.deallocate(b.p, b.bytes, alignof(ListCell));
    }

    void freedBlockIsReusedForItsSizeOnly()
    {
        CellArena arena;
        void *a = arena.allocate(528, 8);
        void *b = arena.allocate(288, 8);
        arena.deallocate(a, 528, 8);
        // Another size must not get the freed block: it may be too short.
        void *c = arena.allocate(800, 8);
        QVERIFY(c != a);
        // The same size takes it back.
        QCOMPARE(arena.allocate(528, 8), a);
        arena.deallocate(b, 288, 8);
        QCOMPARE(arena.allocate(288, 8), b);
    }

    void overAlignedRequest()
    {
        CellArena arena;
        void *p = arena.allocate(256, 4096);
        QCOMPARE(reinterpret_cast<std::uintptr_t>(p) % 4096, std::uintptr_t(0));
        std::memset(p, 0xAB, 256);
        arena.deallocate(p, 256, 4096);
    }

    void releaseStartsAfresh()
    {
        CellArena arena;
        for (int i = 0; i < 10000; ++i)
            QVERIFY(arena.allocate(528, 8));
        QVERIFY(arena.reservedBytes() >= 10000u * 528u);
        arena.release();
        QCOMPARE(arena.reservedBytes(), std::size_t(0));
        auto *p = static_cast<unsigned char *>(arena.allocate(528, 8));
        std::memset(p, 1, 528);
        QCOMPARE(p[527], 1);
    }

    // The list keeps its cells in its arena: rows deleted, added again,
    // sorted and cleared keep the texts they were given.
    void listRowsSurviveChurn()
    {
        CListCtrlData list;
        for (int c = 0; c < 11; ++c)
            list.AddColumn(QStringLiteral("c%1").arg(c), 40);
        const auto text = [](int n, int c) { return QStringLiteral("film %1 col %2").arg(n).arg(c); };
        const auto add = [&](int n) {
            const int row = list.AddItem();
            for (int c = 0; c < 11; ++c)
                list.SetItemText(row, c, text(n, c));
            list.SetItemData(row, quint32(n));
        };
        const auto verify = [&] {
            for (int row = 0; row < list.GetItemCount(); ++row) {
                quint32 n = 0;
                list.GetItemData(row, &n);
                for (int c = 0; c < 11; ++c)
                    if (list.GetItemText(row, c) != text(int(n), c))
                        return false;
            }
            return true;
        };
        for (int n = 0; n < 6000; ++n)
            add(n);
        for (int row = list.GetItemCount() - 1; row >= 0; row -= 2)
            list.DeleteItem(row);
        QCOMPARE(list.GetItemCount(), 3000);
        for (int n = 6000; n < 9000; ++n)
            add(n);
        QVERIFY(verify());
        QVERIFY(list.SortItems(1));
        QVERIFY(verify());
        QCOMPARE(list.GetItemText(0, 1), text(0, 1));
        list.DeleteAllItems();
        QCOMPARE(list.GetItemCount(), 0);
        for (int n = 0; n < 2000; ++n)
            add(n);
        QVERIFY(verify());
    }
};

CORVALA_TEST_CLASS(TestCellArena)
CORVALA_TEST_GUILESS_MAIN(TestCellArena)
#include "test_cell_arena.moc"
