/*
 * Checks how assignAccessKeys marks menu captions with '&', by filling real menus, running it and
 * reading the texts back. Table rows pin the exact choice within one level, while the menu bar
 * test walks nested menus and requires a distinct key for each item. The last test runs the
 * assignment again over its own output, then after a caption change. Captions go in as plain text,
 * where '&' is an ordinary character, and come out in Qt's notation, where a literal one is
 * doubled.
 */
#include "platform/AccessKeys.h"

#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using pelmora::assignAccessKeys;

namespace {

// The access key of a menu text ("Sa&lvar" -> 'l'), or a null QChar.
QChar accessKey(const QString &text)
{
    // Stopping one short of the end keeps at(i + 1) in range, so a lone '&' at the end counts as
    // no key.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1);
        // Both characters of the pair must be passed: in "P&&&D" the pair at 1 and 2 is skipped,
        // and the '&' at 3 gives 'D'.
        ++i; // "&&" is a literal '&'
    }
    return {};
}

// "-" stands for a separator.
void fill(QMenu *menu, const QStringList &captions)
{
    for (const QString &caption : captions) {
        if (caption == u"-"_s)
            menu->addSeparator();
        else
            menu->addAction(caption);
    }
}

// Writes separators as fill() reads them, so one comparison covers order, separators and markers.
QStringList texts(const QWidget *menu)
{
    QStringList result;
    for (const QAction *action : menu->actions())
        result << (action->isSeparator() ? u"-"_s : action->text());
    return result;
}

// Every level below `actions`, each checked for distinct keys.
void verifyDistinct(const QList<QAction *> &actions, const QString &level)
{
    // A fresh set for each call: the same key may recur in different levels, but not within one.
    QSet<QString> keys;
    for (const QAction *action : actions) {
        if (action->isSeparator())
            continue;
        const QChar key = accessKey(action->text());
        // QVERIFY2 returns from this function only. A failure in a submenu marks the test as
        // failed, yet the calling level goes on with its next item.
        QVERIFY2(!key.isNull(), qPrintable(u"%1: no key in \"%2\""_s.arg(level, action->text())));
        QVERIFY2(key.isLetterOrNumber(), qPrintable(action->text()));
        const QString lower = key.toLower();
        QVERIFY2(!keys.contains(lower), qPrintable(u"%1: key '%2' twice"_s.arg(level, lower)));
        keys.insert(lower);
        if (action->menu())
            verifyDistinct(action->menu()->actions(), action->text());
    }
}

} // namespace

class TestAccessKeys : public QObject {
    Q_OBJECT

private slots:
    void oneLevel_data();
    void oneLevel();
    void everyLevelOfAMenuBar();
    void idempotent();
};

void TestAccessKeys::oneLevel_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("distinct initials")
        << QStringList{u"Novo"_s, u"Abrir"_s, u"Salvar"_s} << QStringList{u"&Novo"_s, u"&Abrir"_s, u"&Salvar"_s};
    // "Salvar" holds S, so the second caption moves on to the C of "Como" before trying letters
    // inside a word.
    QTest::newRow("clash: a later word's initial")
        << QStringList{u"Salvar"_s, u"Salvar Como"_s} << QStringList{u"&Salvar"_s, u"Salvar &Como"_s};
    // K is taken by "Kit". Were the apostrophe a word break, the free s after it would win over
    // the L of "Limited".
    QTest::newRow("clash: an apostrophe does not start a word")
        << QStringList{u"Kit"_s, u"Kestrion's Limited Edition"_s}
        << QStringList{u"&Kit"_s, u"Kestrion's &Limited Edition"_s};
    QTest::newRow("clash: then any letter, in order")
        << QStringList{u"Fonte"_s, u"Fonte..."_s, u"Fino"_s}
        << QStringList{u"&Fonte"_s, u"F&onte..."_s, u"F&ino"_s};
    // "Arquivo" finds A taken by "abrir" and gets r; "RAIZ" then finds both R and A taken and gets
    // I.
    QTest::newRow("letters compare case-insensitively")
        << QStringList{u"abrir"_s, u"Arquivo"_s, u"RAIZ"_s} << QStringList{u"&abrir"_s, u"A&rquivo"_s, u"RA&IZ"_s};
    // Ç does not clash with C, nor É with E, but é does clash with É, which leaves d for the last
    // caption.
    QTest::newRow("accented letters are letters of their own")
        << QStringList{u"Cor"_s, u"Ção"_s, u"Editar"_s, u"Édito"_s, u"édito"_s}
        << QStringList{u"&Cor"_s, u"&Ção"_s, u"&Editar"_s, u"&Édito"_s, u"é&dito"_s};
    QTest::newRow("digits are keys, punctuation is not")
        << QStringList{u"...1 página"_s, u"12"_s} << QStringList{u"...&1 página"_s, u"1&2"_s};
    // The first two captions use up a and b, so "a b" has nothing left and must stay unmarked
    // rather than repeat a key.
    QTest::newRow("no free letter: no key")
        << QStringList{u"ab"_s, u"ba"_s, u"a b"_s, u"..."_s} << QStringList{u"&ab"_s, u"&ba"_s, u"a b"_s, u"..."_s};
    // The single '&' of the input comes back doubled, otherwise Qt would take the D of "P&D" as
    // its key.
    QTest::newRow("literal ampersand is kept, never a key")
        << QStringList{u"P&D"_s, u"Perguntas & Respostas"_s, u"&"_s}
        << QStringList{u"&P&&D"_s, u"Perguntas && &Respostas"_s, u"&&"_s};
    // A separator does not start a new group: A is still taken below it, so "Arquivo" gets r.
    QTest::newRow("separators take no key and keep no text")
        << QStringList{u"Abrir"_s, u"-"_s, u"Arquivo"_s} << QStringList{u"&Abrir"_s, u"-"_s, u"A&rquivo"_s};
    QTest::newRow("the Fonte menu")
        << QStringList{u"Indefinido"_s, u"-"_s, u"Tamanho..."_s, u"-"_s, u"Negrito..."_s, u"Italico..."_s,
                       u"Sublinhado..."_s, u"-"_s, u"Fonte..."_s}
        << QStringList{u"&Indefinido"_s, u"-"_s, u"&Tamanho..."_s, u"-"_s, u"&Negrito..."_s, u"It&alico..."_s,
                       u"&Sublinhado..."_s, u"-"_s, u"&Fonte..."_s};
}

void TestAccessKeys::oneLevel()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, expected);

    QMenu menu;
    fill(&menu, captions);
    assignAccessKeys(&menu);
    QCOMPARE(texts(&menu), expected);
}

void TestAccessKeys::everyLevelOfAMenuBar()
{
    // Clashing captions at every level, the same captions in different levels.
    QMenuBar bar;
    QMenu *file = bar.addMenu(u"Arquivo"_s);
    bar.addMenu(u"Arquivo"_s);
    QMenu *edit = bar.addMenu(u"Editar"_s);
    bar.addMenu(u"Exibir"_s);
    bar.addMenu(u"Ajuda"_s);
    fill(file, {u"Arquivo"_s, u"Abrir"_s, u"Abrir Como..."_s, u"-"_s, u"Salvar"_s, u"Salvar Como"_s, u"Sair"_s});
    QMenu *novo = file->addMenu(u"Novo"_s);
    // Only one of these can have P, the initial they all share; the others depend on their later
    // words.
    fill(novo, {u"Programação PHP"_s, u"Programação CSS"_s, u"Programação ASP"_s, u"Programação JAVA"_s,
                u"Programação Visual Basic Script"_s});
    fill(edit, {u"Desfazer"_s, u"-"_s, u"Copiar"_s, u"Recortar"_s, u"Colar"_s});

    QMenu context;
    fill(&context, {u"Apagar Tudo"_s, u"-"_s, u"Recortar"_s, u"Copiar"_s, u"Colar"_s});

    // The call on the bar has to reach its submenus, including the one inside the first menu. The
    // context menu hangs from no bar and needs its own call.
    assignAccessKeys(&bar);
    assignAccessKeys(&context);
    verifyDistinct(bar.actions(), u"menu bar"_s);
    verifyDistinct(context.actions(), u"context menu"_s);

    QCOMPARE(file->title(), u"&Arquivo"_s); // the menu's title is its item's caption
    QCOMPARE(texts(edit), (QStringList{u"&Desfazer"_s, u"-"_s, u"&Copiar"_s, u"&Recortar"_s, u"C&olar"_s}));
}

void TestAccessKeys::idempotent()
{
    QMenuBar bar;
    QMenu *file = bar.addMenu(u"Arquivo"_s);
    bar.addMenu(u"Ajuda"_s);
    fill(file, {u"Salvar"_s, u"Salvar Como"_s, u"P&D"_s});
    assignAccessKeys(&bar);
    const QStringList top = texts(&bar);
    const QStringList items = texts(file);
    // Pins the first result to known texts, so the comparisons below cannot pass merely because
    // two runs agree on wrong ones.
    QCOMPARE(items, (QStringList{u"&Salvar"_s, u"Salvar &Como"_s, u"&P&&D"_s}));

    // The captions now carry markers. Taking those for literal text would double them, turning
    // "&Salvar" into "&&Salvar". Starting from the submenu must give the same keys as starting
    // from the bar.
    assignAccessKeys(&bar);
    assignAccessKeys(file);
    QCOMPARE(texts(&bar), top);
    QCOMPARE(texts(file), items);

    // A caption the program changes since is taken as written.
    file->actions().at(1)->setText(u"Sobre"_s);
    // The new caption replaces "Salvar &Como" and its marker. S is still held by "Salvar", so
    // "Sobre" gets o, and the other items keep their keys.
    assignAccessKeys(&bar);
    QCOMPARE(texts(file), (QStringList{u"&Salvar"_s, u"S&obre"_s, u"&P&&D"_s}));
}

// Menus are widgets, so the test needs the QApplication this macro creates.
QTEST_MAIN(TestAccessKeys)
#include "tst_accesskeys.moc"
