#pragma once
// The manual inside the program, for a machine where no browser is set up:
// its pages with their links, Back, Forward and Contents.
#include <QDialog>
#include <QUrl>

class QTextBrowser;
class QPushButton;

namespace ks {

class CHelpViewer : public QDialog {
    Q_OBJECT
public:
    explicit CHelpViewer(QWidget* parent = nullptr);
    // Shows a page of the manual (a local file) and brings the window forward.
    void Show(const QUrl& page);
    QUrl Page() const;

    QTextBrowser* browser;
    QPushButton *back, *forward, *contents;

private:
    QUrl m_contents;
};

}  // namespace ks
