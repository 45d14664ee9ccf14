#pragma once

#include "core/billing/dhhrecords.h"
#include "core/common/codepage.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace opx {

class Prompter;

// Writes the records of one DHH billing file. Each write composes a record in
// the layout of the file's version, checks its length, numbers it, counts it
// for the SA99 trailer and adds it with CR LF in Windows-1252.
//
// A record that cannot be made is not added: a value that does not fit its
// field throws DhhFieldError, and so does a record of the wrong length, after
// the length warning ("Achtung") has been shown. Its number and count stay free.
//
// Outside a batch a record reaches the file at once. The records written while
// a Batch is open reach it together when the batch is committed; a batch
// dropped, or destroyed uncommitted, leaves the file, the record number and the
// counts as they were when it was opened.
class DhhWriter {
public:
    // path names the file in the error of a write that fails.
    DhhWriter(QIODevice& file, QString path, int version, Prompter& prompter);
    DhhWriter(const DhhWriter&) = delete;
    DhhWriter& operator=(const DhhWriter&) = delete;

    int version() const { return m_version; }
    // Columns 1-15 of every record after SA00; blanks until SA00 is made.
    const DhhPrefix& prefix() const { return m_prefix; }
    // The SATNR the next numbered record gets; SA00 is number 1.
    int recordNumber() const { return m_number; }
    // The records written so far, as SA99 reports them.
    const DhhSA99& counts() const { return m_counts; }

    // The ELDA envelope; not numbered and not counted.
    void write(const DhhELDA00& v);
    // The billing header. The prefix is taken from the composed record, even
    // when its length is refused.
    void write(const DhhSA00& v);
    void write(const DhhSA01& v);
    void write(const DhhSA02& v);
    void write(const DhhSA06& v);
    void write(const DhhSA07P& v);
    void write(const DhhSA07E& v);
    void write(const DhhSA30& v);
    void write(const DhhSA32& v);
    void write(const DhhSA39& v);
    void write(const DhhSA34& v);
    // The closing sums. The trailer announces the file's one SA36 even when
    // it cannot be made.
    void write(const DhhSA36& v);
    // The trailer with the counts so far.
    void writeSA99();
    // The end of the ELDA envelope; its SANZ is set to the lines of the file:
    // the number SA99 got, plus the two ELDA records.
    void writeELDA99(DhhELDA99 v);

    // The records of one claim: written by the writer while the batch is
    // open, they reach the file only with commit.
    class Batch {
    public:
        explicit Batch(DhhWriter& writer);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Writes the batch's records to the file; throws OpxError when the
        // file cannot take them.
        void commit();
        // Forgets the batch's records and gives their numbers and counts back.
        void drop();

    private:
        DhhWriter& m_writer;
        bool m_open = true;
    };

private:
    // Checks the record's length and adds it with CR LF to the pending bytes;
    // outside a batch they are written at once.
    void add(const QString& record, const QString& checkName, bool numbered = true);
    void writePending();

    QIODevice& m_file;
    QString m_path;
    int m_version;
    Prompter& m_prompter;
    Cp1252Encoder m_encoder;
    DhhPrefix m_prefix;
    int m_number = 1;
    DhhSA99 m_counts;
    int m_sa99Number = 0;
    QByteArray m_pending;  // encoded records not yet in the file

    // Where an open batch started.
    bool m_inBatch = false;
    int m_batchNumber = 0;
    DhhSA99 m_batchCounts;
};

}  // namespace opx
