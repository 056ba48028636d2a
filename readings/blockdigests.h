#pragma once

#include <QIODevice>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace readings {

// What the first reading of a file from its start saw, a digest of each block of blockSize
// bytes: every later reading of a block must meet it, or the file was rewritten since (even to
// the same length, which no place or count would show). Readings in ranges keep a digest of
// each range instead (see RangeReader::readRows).
class BlockDigests
{
public:
    static constexpr qint64 blockSize = 64 * 1024;

    // Room for the blocks of a file of `size` bytes: one that grows since is taken as changed.
    explicit BlockDigests(qint64 size);
    // Block `block` holds `bytes`: noted when it is read for the first time, else checked
    // against what was noted. False when it does not meet that.
    bool take(qint64 block, const char *bytes, qint64 size);

private:
    // 0 for a block not read yet; a digest is never 0.
    std::vector<quint64> m_digests;
};

// Reads a file at its places, a whole block at a time, so that every block is taken whole (see
// BlockDigests::take). A block that does not meet its digest sets changed().
class BlockReads
{
public:
    BlockReads(int handle, BlockDigests &digests);

    // Up to `most` bytes from `at`, fewer at a block's end: -1 on failure (changed() tells one
    // that is the file's change, errno any other), 0 at the file's end.
    qint64 read(char *data, qint64 at, qint64 most);
    bool changed() const { return m_changed; }
    void noteNoBlocks() { m_noting = false; }

private:
    qint64 readWhole(char *into, qint64 at, qint64 size);

    int m_handle;
    BlockDigests &m_digests;
    bool m_changed = false;
    bool m_noting = true;
    std::unique_ptr<char[]> m_block; // the block last read, from m_blockAt
    qint64 m_blockAt = -1;
    qint64 m_blockSize = 0;
};

// A catalogue file read from its start through BlockReads, which notes its blocks the first time
// and checks them on every reading after.
class DigestedFile : public QIODevice
{
public:
    DigestedFile(int handle, qint64 size);
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool changed() const { return m_reads.changed(); }
    // For a first reading whose second checks digests of its own (see RangeReader::readRows):
    // no block is noted, nor checked, from then on.
    void noteNoBlocks() { m_reads.noteNoBlocks(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    int m_handle;
    BlockDigests m_digests;
    BlockReads m_reads;
};

} // namespace readings
