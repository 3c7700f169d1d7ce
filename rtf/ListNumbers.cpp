// The markers of list items: each level's number as its \levelnfc writes
// it, in its level's text with the numbers of the levels above, from its
// start; bullets as the file's own character.

#include "rtf/ListTable.h"

#include <QAtomicInteger>
#include <QTextBlock>
#include <QTextList>

#include <algorithm>
#include <functional>

namespace pelmora::rtf {

namespace {

// How many steps numberAbove() goes back before it settles for the level's start number. One step
// is a block outside the group or a jump over a whole deeper list.
constexpr int MaxLookBack = ListLookBack;

QString romanNumber(int number, bool upper)
{
    // Sorted from high to low with the subtractive pairs in between, so taking the largest value
    // that fits gives the usual form: 1994 leaves 994 after "m", 94 after "cm", 4 after "xc", and
    // ends as "mcmxciv".
    static constexpr std::pair<int, const char *> Steps[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                               {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                               {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                               {1, "i"}};
    QString text;
    for (const auto &[value, letters] : Steps) {
        for (; number >= value; number -= value)
            text += QLatin1String(letters);
    }
    return upper ? text.toUpper() : text;
}

// Word's letters: a to z, then aa to zz, and so on.
QString letterNumber(int number, bool upper)
{
    constexpr int MaxRepeat = 16;
    // Needs a number of at least 1. 26 is "z", 27 is "aa" and 28 is "bb"; 416 is sixteen times
    // "z", and from 417 on figures are shown, which keeps a large number from growing into a long
    // marker.
    const int repeat = (number - 1) / 26 + 1;
    if (repeat > MaxRepeat)
        return QString::number(number);
    return QString(repeat, QChar(char16_t((upper ? u'A' : u'a') + (number - 1) % 26)));
}

QString ordinalNumber(int number)
{
    const int lastTwo = number % 100;
    const int last = number % 10;
    // The last two digits are tested first: 11 and 112 take "th", though 21 and 102 take "st" and
    // "nd".
    const char *suffix = (lastTwo >= 11 && lastTwo <= 13) ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    return QString::number(number) + QLatin1String(suffix);
}

QString numberText(int number, int numbering)
{
    // A number its numbering cannot write breaks out to plain figures at the end: 0 or 4000 in
    // Roman numerals, 0 in letters. With a leading zero 7 becomes "07", while 12 stays as it is.
    switch (numbering) {
    case NumberingUpperRomanNumerals:
    case NumberingLowerRomanNumerals:
        if (number > 0 && number < 4000)
            return romanNumber(number, numbering == NumberingUpperRomanNumerals);
        break;
    case NumberingUpperLetters:
    case NumberingLowerLetters:
        if (number > 0)
            return letterNumber(number, numbering == NumberingUpperLetters);
        break;
    case NumberingOrdinal: return ordinalNumber(number);
    case NumberingArabicLeadingZero:
        if (number >= 0 && number < 10)
            return u'0' + QString::number(number);
        break;
    case NumberingBullets:
    case NumberingNone: return {};
    default: break; // the numberings of words and of other scripts, in figures
    }
    return QString::number(number);
}

// Where `block` stands among the items of `list`, which keeps them in
// order.
int itemIndex(const QTextList &list, const QTextBlock &block)
{
    // Halves the range by position in the document. Should the search miss, itemNumber() decides,
    // and its -1 for a block not in the list becomes 0.
    const int position = block.position();
    int low = 0;
    int high = list.count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int at = list.item(middle).position();
        if (at < position)
            low = middle + 1;
        else if (at > position)
            high = middle - 1;
        else
            return middle;
    }
    return std::max(0, list.itemNumber(block));
}

qint64 groupOf(const QTextListFormat &format)
{
    // A format without the property gives 0, a group newListGroup() does not start with.
    return format.property(ListGroupProperty).toLongLong();
}

int levelOf(const QTextListFormat &format)
{
    // The indent is one more than the level, as listFormat() sets it. The clamp keeps the result
    // usable as an index: an indent of 0 gives level 0.
    return std::clamp(format.indent() - 1, 0, ListLevels - 1);
}

// The number or bullet Qt draws for a list the file did not make.
QString qtLabel(const QTextList &list, const QTextBlock &block)
{
    switch (list.format().style()) {
    case QTextListFormat::ListDisc: return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle: return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare: return QStringLiteral("\u25AA");
    default: return list.itemText(block);
    }
}

struct SymbolEntry {
    unsigned char code;
    char16_t unicode;
};

// The characters of Symbol and Wingdings that lists use, as Unicode has
// them.
constexpr SymbolEntry SymbolCharacters[] = {
    {0x22, u'\u2200'}, {0x24, u'\u2203'}, {0x27, u'\u220B'}, {0x2A, u'\u2217'}, {0x2D, u'\u2212'},
    {0x40, u'\u2245'}, {0x5C, u'\u2234'}, {0x5E, u'\u22A5'}, {0x7E, u'\u223C'}, {0xA7, u'\u2663'},
    {0xA8, u'\u2666'}, {0xA9, u'\u2665'}, {0xAA, u'\u2660'}, {0xAB, u'\u2194'}, {0xAC, u'\u2190'},
    {0xAD, u'\u2191'}, {0xAE, u'\u2192'}, {0xAF, u'\u2193'}, {0xB0, u'\u00B0'}, {0xB1, u'\u00B1'},
    {0xB7, u'\u2022'}, {0xD7, u'\u22C5'}, {0xD8, u'\u00AC'}, {0xDB, u'\u21D4'}, {0xDC, u'\u21D0'},
    {0xDD, u'\u21D1'}, {0xDE, u'\u21D2'}, {0xDF, u'\u21D3'}, {0xE0, u'\u25CA'},
};
constexpr SymbolEntry WingdingsCharacters[] = {
    {0x6C, u'\u25CF'}, {0x6D, u'\u274D'}, {0x6E, u'\u25A0'}, {0x6F, u'\u25A1'}, {0x71, u'\u2751'},
    {0x72, u'\u2752'}, {0x75, u'\u25C6'}, {0x76, u'\u2756'}, {0x77, u'\u2B25'}, {0xA1, u'\u25CB'},
    {0xA7, u'\u25AA'}, {0xA8, u'\u25FB'}, {0xAB, u'\u2605'}, {0xD8, u'\u27A2'}, {0xE8, u'\u2794'},
    {0xF0, u'\u21E8'}, {0xFB, u'\u2717'}, {0xFC, u'\u2713'}, {0xFD, u'\u2612'}, {0xFE, u'\u2611'},
};
// Symbol's letters are Greek.
constexpr char16_t SymbolCapitals[] = u"\u0391\u0392\u03A7\u0394\u0395\u03A6\u0393\u0397\u0399\u03D1\u039A\u039B\u039C"
                                      u"\u039D\u039F\u03A0\u0398\u03A1\u03A3\u03A4\u03A5\u03C2\u03A9\u039E\u03A8\u0396";
constexpr char16_t SymbolSmall[] = u"\u03B1\u03B2\u03C7\u03B4\u03B5\u03C6\u03B3\u03B7\u03B9\u03D5\u03BA\u03BB\u03BC"
                                   u"\u03BD\u03BF\u03C0\u03B8\u03C1\u03C3\u03C4\u03C5\u03D6\u03C9\u03BE\u03C8\u03B6";

template <size_t N>
char16_t lookUp(const SymbolEntry (&table)[N], unsigned char code)
{
    // 0 stands for "no entry"; symbolText() then falls back to the character it was given.
    const auto *found = std::find_if(std::begin(table), std::end(table),
                                     [code](const SymbolEntry &entry) { return entry.code == code; });
    return found == std::end(table) ? 0 : found->unicode;
}

char16_t symbolCharacter(unsigned char code)
{
    // The letter rows are indexed by distance from A or a, so their order matters: 'D' takes index
    // 3, U+0394. Codes that are not letters go to the table.
    if (code >= 'A' && code <= 'Z')
        return SymbolCapitals[code - 'A'];
    if (code >= 'a' && code <= 'z')
        return SymbolSmall[code - 'a'];
    return lookUp(SymbolCharacters, code);
}

} // namespace

// The number of a list's first item at its level.
int firstNumber(const QTextListFormat &format, const ListLevel &level)
{
    // With a start of 1 and 4 items before, the list's first item is number 5. A missing or
    // negative count adds nothing.
    return level.start + std::max(0, format.intProperty(ListItemsBeforeProperty));
}

ListLevel ListLevel::standard(int level)
{
    ListLevel standard;
    // A character whose code is a level's index stands for that level's number, and markerText()
    // replaces it. For level 2 the text is U+0002 and a dot, with a left of 3 * 720 = 2160.
    standard.text = QString(QChar(char16_t(level))) + u'.';
    standard.left = (level + 1) * 720;
    return standard;
}

QVariant ListLevel::toVariant() const
{
    // fromVariant() reads these by place, so the order and the count of eleven must change in both
    // functions together.
    return QVariantList{numbering, start, alignment, follow, legal, noRestart, firstLine, left, text, font, fontCharset};
}

ListLevel ListLevel::fromVariant(const QVariant &value)
{
    const QVariantList fields = value.toList();
    ListLevel level;
    // Too few fields give a default level. Otherwise the numbers with a fixed range are clamped,
    // while the two indents are taken as they come.
    if (fields.size() < 11)
        return level;
    level.numbering = std::clamp(fields[0].toInt(), -1, 255);
    level.start = std::clamp(fields[1].toInt(), 0, 32767);
    level.alignment = std::clamp(fields[2].toInt(), 0, 2);
    level.follow = std::clamp(fields[3].toInt(), 0, 2);
    level.legal = fields[4].toBool();
    level.noRestart = fields[5].toBool();
    level.firstLine = fields[6].toInt();
    level.left = fields[7].toInt();
    level.text = fields[8].toString();
    level.font = fields[9].toString();
    level.fontCharset = std::clamp(fields[10].toInt(), 0, 255);
    return level;
}

QVariant levelsToVariant(const ListLevels9 &levels)
{
    QVariantList list;
    for (const ListLevel &level : levels)
        list.append(level.toVariant());
    return list;
}

std::optional<ListLevels9> levelsOf(const QTextListFormat &format)
{
    const QVariant value = format.property(ListLevelsProperty);
    // Anything but a list of exactly ListLevels entries counts as no levels at all, and markerOf()
    // then shows Qt's own label.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() != ListLevels)
        return std::nullopt;
    ListLevels9 levels;
    for (int level = 0; level < ListLevels; ++level)
        levels[size_t(level)] = ListLevel::fromVariant(list[level]);
    return levels;
}

QTextListFormat listFormat(const ListLevels9 &levels, const QVariant &levelsValue, int level, qint64 group)
{
    // `levels` chooses the style here, but `levelsValue` is what gets stored and later read for
    // the markers, so both must describe the same levels.
    const ListLevel &own = levels[size_t(std::clamp(level, 0, ListLevels - 1))];
    QTextListFormat format;
    switch (own.numbering) {
    case NumberingUpperRomanNumerals: format.setStyle(QTextListFormat::ListUpperRoman); break;
    case NumberingLowerRomanNumerals: format.setStyle(QTextListFormat::ListLowerRoman); break;
    case NumberingUpperLetters: format.setStyle(QTextListFormat::ListUpperAlpha); break;
    case NumberingLowerLetters: format.setStyle(QTextListFormat::ListLowerAlpha); break;
    case NumberingBullets: {
        const QString shown = symbolText(own.text, own.font);
        // A bullet without text goes in as 0, which bulletStyle() turns into a disc.
        format.setStyle(bulletStyle(shown.isEmpty() ? u'\0' : shown.at(0).unicode()));
        break;
    }
    case NumberingNone: format.setStyle(QTextListFormat::ListStyleUndefined); break;
    // Decimal, and the numberings a QTextList cannot show (ordinals,
    // numbers in words, those of other scripts) read as decimal.
    default: format.setStyle(QTextListFormat::ListDecimal); break;
    }
    format.setIndent(level + 1);
    if (own.numbering != NumberingBullets) {
        // Qt's number: its own level's, with the text around the numbers.
        qsizetype first = -1, last = -1;
        // Finds the first and last level placeholders. For "(", level 0, ".", level 1, ")" the
        // prefix is "(" and the suffix ")"; the dot between them is left out, since Qt draws a
        // single number. Without a placeholder both stay empty.
        for (qsizetype i = 0; i < own.text.size(); ++i) {
            if (own.text.at(i).unicode() < ListLevels) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        format.setNumberPrefix(first < 0 ? QString() : own.text.left(first));
        format.setNumberSuffix(first < 0 ? QString() : own.text.mid(last + 1));
    }
    format.setProperty(ListLevelsProperty, levelsValue);
    format.setProperty(ListGroupProperty, group);
    return format;
}

qint64 newListGroup()
{
    // The first group is 1, which leaves 0 to formats that have none. Being atomic, the counter
    // gives lists made on different threads different groups.
    static QAtomicInteger<qint64> last = 0;
    return ++last;
}

QTextListFormat::Style bulletStyle(char16_t bullet)
{
    switch (bullet) {
    case u'o':
    case u'\u25E6': // white bullet
    case u'\u25CB': // white circle
        return QTextListFormat::ListCircle;
    case u'\u00A7': // Wingdings' square, read as its code page byte
    case u'\uF0A7': // the same in Unicode's private area
    case u'\u25AA': // small black square
    case u'\u25A0': // black square
        return QTextListFormat::ListSquare;
    default:
        return QTextListFormat::ListDisc;
    }
}

bool isSymbolFont(const QString &face, int charset)
{
    // Charset 2 is enough whatever the face is called. Wingdings is matched by its beginning,
    // which takes in the numbered faces as well.
    return charset == 2 || face.compare(u"Symbol", Qt::CaseInsensitive) == 0
        || face.startsWith(u"Wingdings", Qt::CaseInsensitive) || face.compare(u"Webdings", Qt::CaseInsensitive) == 0;
}

QString symbolText(QStringView text, const QString &face)
{
    const bool wingdings = face.startsWith(u"Wingdings", Qt::CaseInsensitive);
    const bool symbol = face.compare(u"Symbol", Qt::CaseInsensitive) == 0;
    // There is no charset to go by here, so 0 is passed and the face's name alone decides whether
    // plain bytes are symbol codes.
    const bool known = isSymbolFont(face, 0);
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Symbol fonts' codes, as Word writes them (U+F000 up), or their
        // own bytes.
        const bool privateUse = unit >= 0xF020 && unit <= 0xF0FF;
        // Private-use codes are mapped for every face, plain ones from 0x20 to 0xFF just for a
        // known symbol face; the rest passes through as it is.
        if (!privateUse && (!known || unit < 0x20 || unit > 0xFF)) {
            shown += c;
            continue;
        }
        const auto code = static_cast<unsigned char>(unit & 0xFF);
        char16_t mapped = 0;
        if (wingdings)
            mapped = lookUp(WingdingsCharacters, code);
        else if (symbol)
            mapped = symbolCharacter(code);
        else // a font the file does not name: Word's bullets are Symbol's dot and Wingdings' others
            mapped = code == 0xB7 ? u'\u2022' : lookUp(WingdingsCharacters, code);
        // A code without a mapping loses its private-use offset, so U+F041 with no face becomes
        // "A"; a plain character stays itself.
        shown += QChar(mapped ? mapped : privateUse ? char16_t(code) : unit);
    }
    return shown;
}

int ListNumbers::numberAbove(const QTextList &own, qint64 group, int level, const ListLevels9 &levels)
{
    // Back from the list's first item to the item at `level` of the same
    // group; an item higher up first means that level has no item since.
    // A deeper list's items are all deeper: the walk goes on before its
    // first, and that list's number there is this one's too.
    int number = levels[size_t(level)].start;
    // The lists the walk passes over. They have the same answer as `own` for this level, so it is
    // stored for all of them at the end.
    std::vector<const QTextList *> passed{&own};
    // Starts before the list's first item, not at the block being marked, so the result holds for
    // the whole list and can be stored under it.
    QTextBlock block = own.item(0).previous();
    for (int steps = 0; block.isValid() && steps < MaxLookBack; ++steps) {
        const QTextList *list = block.textList();
        // Plain paragraphs and lists of other groups do not end the search, but each uses up a
        // step.
        if (!list || groupOf(list->format()) != group) {
            block = block.previous();
            continue;
        }
        const int found = levelOf(list->format());
        if (found <= level) {
            // If the item found is the third of a list starting at 1, its number is 1 + 2 = 3, and
            // a marker below it can read "3.1". An item at a higher level leaves the start number
            // in place.
            if (found == level)
                number = firstNumber(list->format(), levels[size_t(level)]) + itemIndex(*list, block);
            break;
        }
        // An earlier walk may have settled this level for the list reached, which saves going back
        // over the same blocks.
        if (const auto known = m_above.constFind(list);
            known != m_above.constEnd() && known->numbers[size_t(level)] != Above::Unknown) {
            number = known->numbers[size_t(level)];
            break;
        }
        passed.push_back(list);
        block = list->item(0).previous();
    }
    // The start number is stored too when nothing was found. A stored number is not worked out
    // again, so it holds only while the lists before it stay as they are.
    for (const QTextList *list : passed)
        m_above[list].numbers[size_t(level)] = number;
    return number;
}

// `above` is asked only about levels before `own`. With a text of level 0, ".", level 1, ".", an
// `own` of 1, a `number` of 2 and 3 from `above`, the marker is "3.2.".
QString markerText(const ListLevels9 &levels, int own, int number, const std::function<int(int level)> &above)
{
    const ListLevel &level = levels[size_t(own)];
    const bool symbol = isSymbolFont(level.font, level.fontCharset);
    if (level.numbering == NumberingBullets) {
        // A bullet is one character, as LibreOffice takes it; a number in
        // its place is Word's dot.
        const bool character = !level.text.isEmpty() && level.text.at(0).unicode() >= 0x20;
        // A character outside the basic plane takes two UTF-16 units; cutting after one would
        // leave half of it.
        const qsizetype units = level.text.size() > 1 && level.text.at(0).isHighSurrogate() ? 2 : 1;
        return character ? symbolText(level.text.left(units), symbol ? level.font : QString()) : QStringLiteral("\u2022");
    }
    QString text;
    for (const QChar c : level.text) {
        const int referenced = c.unicode();
        if (referenced >= ListLevels) {
            text += c;
            continue;
        }
        // This stays for a placeholder of a deeper level, which has no current number here.
        int shown = levels[size_t(referenced)].start;
        if (referenced == own)
            shown = number;
        else if (referenced < own)
            shown = above(referenced);
        // A legal level shows the levels above in figures.
        const bool figures = level.legal && referenced < own;
        // In a legal level an upper Roman 3 from above shows as "3" and not "III"; the level's own
        // number keeps its numbering.
        text += numberText(shown, figures ? NumberingArabic : levels[size_t(referenced)].numbering);
    }
    // The finished text is mapped as a whole, numbers included, so a level with small letters in
    // Symbol shows "a" as a Greek alpha.
    return symbolText(text, symbol ? level.font : QString());
}

ListMarker ListNumbers::markerOf(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return {};
    const QTextListFormat format = list->format();
    const std::optional<ListLevels9> levels = levelsOf(format);
    if (!levels)
        return ListMarker{qtLabel(*list, block), {}, 0, 0};
    const int own = levelOf(format);
    const ListLevel &level = (*levels)[size_t(own)];
    const qint64 group = groupOf(format);
    const bool symbol = isSymbolFont(level.font, level.fontCharset);
    // A symbol font's character is drawn as Unicode has it, in the text's
    // font.
    ListMarker marker{{}, symbol ? QString() : level.font, level.alignment, level.follow};
    // The item's own number comes from its place in the list; the numbers above are looked up only
    // if the level's text asks for them.
    marker.text = markerText(*levels, own, firstNumber(format, level) + itemIndex(*list, block), [&](int referenced) {
        // Taken from the store when another item of the list has already needed it, so the walk
        // back is done once per list and level.
        const int known = m_above[list].numbers[size_t(referenced)];
        return known != Above::Unknown ? known : numberAbove(*list, group, referenced, *levels);
    });
    return marker;
}

QString itemLabel(const QTextBlock &block)
{
    // Starts with an empty store at each call. To label many blocks, one ListNumbers used
    // throughout avoids repeating the walks.
    return ListNumbers().markerOf(block).text;
}

bool drawsOwnMarker(const QTextBlockFormat &format)
{
    // ListStyleUndefined is 0, which intProperty() also returns for a missing property, so
    // presence has to be tested first.
    return format.hasProperty(QTextFormat::ListStyle)
        && format.intProperty(QTextFormat::ListStyle) == QTextListFormat::ListStyleUndefined;
}

int listFirstLine(const QTextBlockFormat &format)
{
    // Tests presence and not the value, as a stored 0 is a valid setting that must not turn into
    // -360.
    return format.hasProperty(ListFirstLineProperty) ? format.intProperty(ListFirstLineProperty) : -360;
}

} // namespace pelmora::rtf
