// Replays the fuzzer's seed inputs and every finding kept as a regression
// file through the reader, in the ordinary build.

#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

class TestFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<QString>("path");
    int count = 0;
    for (const char *folder : {"corpus", "crashes"}) {
        const QDir dir(QStringLiteral(PELMORA_FUZZ_DATA "/") + folder);
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::Name)) {
            if (file.fileName() == "README.md")
                continue;
            QTest::newRow(qPrintable(QString(folder) + '/' + file.fileName())) << file.filePath();
            ++count;
        }
    }
    QVERIFY(count > 0);
}

// Reading must come back (no crash, no hang), loading and pasting into an
// empty document must agree (a paste also keeps the paragraph break a final
// \par makes), and what we write of it reads back the same (the groups kept
// as the file had them never break what follows; a picture with nothing to
// show is not written).
void TestFuzzReplay::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();

    QTextDocument loaded;
    const pelmora::rtf::ReadResult read = pelmora::rtf::read(data, loaded);
    if (!read)
        QVERIFY(!read.description.isEmpty());

    QTextDocument pasted;
    QTextCursor cursor(&pasted);
    const pelmora::rtf::ReadResult inserted = pelmora::rtf::insert(data, cursor);
    QCOMPARE(bool(inserted), bool(read));
    if (read) {
        QString expected = loaded.toPlainText();
        if (pasted.blockCount() == loaded.blockCount() + 1 && pasted.lastBlock().text().isEmpty())
            expected += u'\n';
        QCOMPARE(pasted.toPlainText(), expected);
    } else
        QVERIFY(pasted.isEmpty());

    const QString text = loaded.toPlainText();
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(pelmora::rtf::toRtf(loaded), again));
    QCOMPARE(again.toPlainText().remove(QChar::ObjectReplacementCharacter),
             QString(text).remove(QChar::ObjectReplacementCharacter));
    for (QChar reserved : {QChar(QChar::ParagraphSeparator), QChar(0xFDD0), QChar(0xFDD1)})
        QVERIFY(!text.contains(reserved));
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
