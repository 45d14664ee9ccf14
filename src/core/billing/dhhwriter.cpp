/*
 * Composes each DHH record through the format functions, checks its length, encodes it with CR LF
 * and appends it to a pending byte buffer that add writes out at once unless a Batch is open.
 * Numbered records advance m_number, which the next record takes as its SATNR. Each record kind
 * raises its own counter in m_counts, which writeSA99 reports. The records written after SA00 take
 * the prefix it sets. A Batch snapshots number and counts when opened: commit writes the buffer,
 * and drop restores the snapshot and discards it.
 */
#include "core/billing/dhhwriter.h"

#include "core/billing/dhhformat.h"
#include "core/common/error.h"

#include <QIODevice>
#include <QStringBuilder>

namespace opx {

DhhWriter::DhhWriter(QIODevice& file, QString path, int version, Prompter& prompter)
    : m_file(file), m_path(std::move(path)), m_version(version), m_prompter(prompter)
{
    // Without its SA00 the file has no record prefix: the records are still
    // made (and checked) with a blank one.
    m_prefix.text = QString(15, QLatin1Char(' '));
}

void DhhWriter::add(const QString& record, const QString& checkName, bool numbered)
{
    // The check runs before anything is appended or numbered, so a refused record throws with
    // m_pending and m_number untouched, and the callers' counter increments after add are skipped
    // as well.
    if (!dhhCheckLength(record, checkName, m_prompter))
        throw DhhFieldError(checkName, QString(), QStringLiteral("Satzlänge ungleich 128"));
    // Each 128-character record adds 130 bytes here, since Windows-1252 takes one byte per
    // character; inside a batch several records pile up until commit.
    m_pending += m_encoder.encode(record % QStringLiteral("\r\n"));
    if (numbered)
        ++m_number;
    if (!m_inBatch)
        writePending();
}

void DhhWriter::writePending()
{
    // A short write throws with the bytes still pending; the buffer is cleared only after a
    // complete write.
    if (m_file.write(m_pending) != m_pending.size())
        throw OpxError(err::PathFileAccess, QStringLiteral("Fehler beim Schreiben der Datei ") + m_path);
    m_pending.clear();
}

void DhhWriter::write(const DhhELDA00& v)
{
    add(dhhELDA00(v, m_version), layoutELDA00(m_version).checkName, false);
}

void DhhWriter::write(const DhhSA00& v)
{
    const QString sa00 = fncDHHSA00(v, m_version);
    m_prefix = DhhPrefix::fromSA00(sa00);
    add(sa00, layoutSA00(m_version).checkName);
}

void DhhWriter::write(const DhhSA01& v)
{
    add(fncDHHSA01(m_prefix, m_number, v), layoutSA01().checkName);
    ++m_counts.ANZ01;
}

void DhhWriter::write(const DhhSA02& v)
{
    add(fncDHHSA02(m_prefix, m_number, v), layoutSA02().checkName);
    ++m_counts.ANZ02;
}

void DhhWriter::write(const DhhSA06& v)
{
    add(dhhSA06(m_prefix, m_number, v, m_version), layoutSA06(m_version).checkName);
    ++m_counts.ANZ06;
}

void DhhWriter::write(const DhhSA07P& v)
{
    add(fncDHHSA07P(m_prefix, m_number, v), layoutSA07P().checkName);
    ++m_counts.ANZ07;
}

void DhhWriter::write(const DhhSA07E& v)
{
    add(fncDHHSA07E(m_prefix, m_number, v), layoutSA07E().checkName);
    ++m_counts.ANZ07;
}

void DhhWriter::write(const DhhSA30& v)
{
    add(fncDHHSA30(m_prefix, m_number, v, m_version), layoutSA30(m_version).checkName);
    ++m_counts.ANZ30;
}

void DhhWriter::write(const DhhSA32& v)
{
    add(fncDHHSA32(m_prefix, m_number, v, m_version), layoutSA32(m_version).checkName);
    ++m_counts.ANZ32;
}

void DhhWriter::write(const DhhSA39& v)
{
    add(fncDHHSA39(m_prefix, m_number, v), layoutSA39().checkName);
    ++m_counts.ANZ39;
}

void DhhWriter::write(const DhhSA34& v)
{
    add(fncDHHSA34(m_prefix, m_number, v, m_version), layoutSA34(m_version).checkName);
    ++m_counts.ANZ34;
}

void DhhWriter::write(const DhhSA36& v)
{
    m_counts.ANZ36 = 1;
    add(fncDHHSA36(m_prefix, m_number, v), layoutSA36().checkName);
}

void DhhWriter::writeSA99()
{
    // Keeps the SATNR this trailer gets, read before add raises m_number, for writeELDA99.
    m_sa99Number = m_number;
    add(dhhSA99(m_prefix, m_number, m_counts, m_version), layoutSA99(m_version).checkName);
}

void DhhWriter::writeELDA99(DhhELDA99 v)
{
    // Worked case: SA00 to SA99 numbered 1 to 10 gives SANZ 12, the ten records plus ELDA00 and
    // ELDA99.
    v.SANZ = m_sa99Number + 2;
    add(dhhELDA99(v, m_version), layoutELDA99(m_version).checkName, false);
}

// --- Batches ---------------------------------------------------------------------

DhhWriter::Batch::Batch(DhhWriter& writer) : m_writer(writer)
{
    // Opening a batch requires that no other batch is open and that nothing is left pending, so
    // drop can clear exactly the batch's bytes.
    Q_ASSERT(!writer.m_inBatch);
    Q_ASSERT(writer.m_pending.isEmpty());
    writer.m_inBatch = true;
    writer.m_batchNumber = writer.m_number;
    writer.m_batchCounts = writer.m_counts;
}

DhhWriter::Batch::~Batch()
{
    // A batch left without commit, for example because add threw inside it, is rolled back here.
    drop();
}

void DhhWriter::Batch::commit()
{
    if (!m_open)
        return;
    m_open = false;
    // The batch is closed before the write, so a throwing write leaves no open batch for the
    // destructor to drop.
    m_writer.m_inBatch = false;
    m_writer.writePending();
}

void DhhWriter::Batch::drop()
{
    if (!m_open)
        return;
    m_open = false;
    m_writer.m_inBatch = false;
    // Restores the snapshot from the constructor, giving back the numbers and counts of the
    // dropped records.
    m_writer.m_number = m_writer.m_batchNumber;
    m_writer.m_counts = m_writer.m_batchCounts;
    m_writer.m_pending.clear();
}

}  // namespace opx
