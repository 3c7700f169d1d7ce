#include "platform/AccessKeys.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace pelmora {

namespace {

// The caption as written, before we marked it, and the text we made of it:
// a second run starts again from the caption, unless the text was changed
// since (then the new text is the caption).
constexpr char CaptionProperty[] = "pelmoraCaption";
constexpr char MarkedProperty[] = "pelmoraMarkedCaption";

bool isKeyCharacter(QChar c)
{
    return c.isLetter() || c.isDigit();
}

// Candidate positions in order of preference: the caption's first letter or
// digit, then the first one of each later word, then any other.
QList<qsizetype> candidates(const QString &caption)
{
    QList<qsizetype> firsts;
    QList<qsizetype> others;
    bool inWord = false;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const bool key = isKeyCharacter(caption.at(i));
        if (key && !inWord)
            firsts << i;
        else if (key)
            others << i;
        // A word is a run of letters, digits and the marks and apostrophes
        // inside it ("Kestrion's" is one word).
        const QChar c = caption.at(i);
        inWord = key || (inWord && (c.isMark() || c == QLatin1Char('\'') || c == QChar(0x2019)));
    }
    return firsts + others;
}

QString plainCaption(const QAction *action)
{
    QString text = action->text();
    const QVariant marked = action->property(MarkedProperty);
    if (marked.isValid() && marked.toString() == text)
        return action->property(CaptionProperty).toString();
    return text;
}

void assignLevel(const QList<QAction *> &actions)
{
    QSet<QString> taken; // lower-case forms; accented letters are letters of their own
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        const QString caption = plainCaption(action);
        QString marked = caption;
        marked.replace(QLatin1Char('&'), QStringLiteral("&&"));

        for (const qsizetype at : candidates(caption)) {
            const QString letter = caption.at(at).toLower();
            if (taken.contains(letter))
                continue;
            taken.insert(letter);
            // Every '&' before `at` was doubled.
            const qsizetype shift = QStringView(caption).left(at).count(QLatin1Char('&'));
            marked.insert(at + shift, QLatin1Char('&'));
            break;
        }
        action->setProperty(CaptionProperty, caption);
        action->setProperty(MarkedProperty, marked);
        action->setText(marked);
    }
    for (QAction *action : actions) {
        if (QMenu *submenu = action->menu())
            assignAccessKeys(submenu);
    }
}

} // namespace

void assignAccessKeys(QMenuBar *menuBar)
{
    if (menuBar)
        assignLevel(menuBar->actions());
}

void assignAccessKeys(QMenu *menu)
{
    if (menu)
        assignLevel(menu->actions());
}

} // namespace pelmora
