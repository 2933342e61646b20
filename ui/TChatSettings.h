#pragma once

#include <QDialog>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QPushButton;

/**
 * The settings dialog and the only store of the program's two settings, which live for the run
 * of the program: nothing is saved or read. A click on a radio button takes effect at once;
 * OK and Cancel only close the dialog. Readers ask TitleMode() and SendMethod() at the moment
 * of use. Main thread only.
 */
class TChatSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TChatSettings(QWidget *parent = nullptr);

    /** How a received message's sender is titled: 0 name, 1 address:port, 2 both. */
    int TitleMode() const;
    /** Which key sends from the edit box: 0 Enter, 1 Ctrl+Enter. */
    int SendMethod() const;

    /** The radio groups' buttons, ids equal to the setting's values. */
    QButtonGroup *titleModeButtons() const { return m_titleButtons; }
    QButtonGroup *sendMethodButtons() const { return m_sendButtons; }

    QFrame *Panel1;
    QGroupBox *RadioGroup1;
    QGroupBox *RadioGroup2;
    QPushButton *buttonOK;
    QPushButton *buttonCancel;

public Q_SLOTS:
    void buttonOKClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QButtonGroup *m_titleButtons;
    QButtonGroup *m_sendButtons;
};

/** The program's one settings dialog; created at start after the main window. */
extern TChatSettings *ChatSettings;
