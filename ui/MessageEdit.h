#pragma once

#include <QPlainTextEdit>

/**
 * The edit box for the message being written. It refuses input that would make the message
 * longer than maxBytes() bytes as it goes on the wire: UTF-8, with every line break sent as
 * CR LF (two bytes). Typed text that does not fit is refused whole; pasted or dropped text is
 * cut at the last character that fits. Main thread only.
 */
class MessageEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int DefaultMaxBytes = 10240;

    explicit MessageEdit(QWidget *parent = nullptr);

    int maxBytes() const { return m_maxBytes; }
    void setMaxBytes(int bytes) { m_maxBytes = bytes; }

    /** The size in bytes of a text as it is sent: UTF-8, line breaks counted as CR LF. */
    static int wireSize(const QString &text);

    /**
     * Inserts text at the cursor, replacing the selection, cut so that the whole stays within
     * maxBytes(). Returns false when not all of it fitted.
     */
    bool insertWithinLimit(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    /** How many bytes may still be inserted in place of the current selection. */
    int roomForInsert() const;

    int m_maxBytes = DefaultMaxBytes;
};
