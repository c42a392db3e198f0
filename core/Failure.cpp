/*
 * Carries error texts and words them: the functions in messages build a sentence, Failure
 * transports it as an exception, and errorBoxText finishes it for display.
 */
#include "core/Failure.h"

#include <QFileInfo>

namespace rilo {

// m_utf8 reads the member, since the parameter is already moved from; m_message must therefore be
// declared first. Converting here lets what() return a pointer without allocating.
Failure::Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

const char* Failure::what() const noexcept
{
    return m_utf8.constData();
}

QString errorBoxText(const QString& message)
{
    // Compares character codes: a final ん gains a full stop, while the space that ends
    // fileOpenError does not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString applicationTitleFromPath(const QString& programPath)
{
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString shortenedText(const QString& text, qsizetype maxCharacters)
{
    qsizetype characters = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && characters < maxCharacters) {
        // A surrogate pair counts as one character and is never cut in half.
        const bool pair = text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
        ++characters;
    }
    if (i >= n)
        return text;
    return text.left(i) + u'\u2026';
}

namespace messages {

QString encodingError()
{
    return QStringLiteral("Unicode 文字のマッピングがターゲットのマルチバイト コード ページに存在しません");
}

QString fileOpenError(const QString& fullPath, const QString& systemText)
{
    return QStringLiteral("ファイル %1 は開けません。 %2 ").arg(fullPath, systemText);
}

QString conversionError(const QString& text)
{
    return QStringLiteral("'%1' は浮動小数点数ではありません").arg(shortenedText(text, 100));
}

QString overflowError()
{
    return QStringLiteral("浮動小数点数のオーバーフロー");
}

QString tableTooLarge()
{
    return QStringLiteral("表が大きすぎて読み込めません");
}

QString tableTooWide(int maxColumns)
{
    return QStringLiteral("列が多すぎて分析できません（分析できるのは %1 列までです）").arg(maxColumns);
}

QString outOfMemory()
{
    return QStringLiteral("メモリが足りないため、処理を続けられません");
}

} // namespace messages

} // namespace rilo
