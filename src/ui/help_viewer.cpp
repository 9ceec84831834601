/*
 * A dialog that shows the manual's local pages in a text browser, with Back, Forward and Contents
 * buttons above it. Show records the index.html in the same folder as the given page as the
 * Contents target, loads the page and brings the window forward. Link clicks go through the lambda
 * rather than the browser's own handling. The browser's history signals enable Back and Forward
 * only when there is a page to move to.
 */
#include "ui/help_viewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace ks {

CHelpViewer::CHelpViewer(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Kestrine Manual");
    // Closing only hides the dialog, so the same viewer and its history are reused by the next
    // Show.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    back = new QPushButton("< Back");
    forward = new QPushButton("Forward >");
    contents = new QPushButton("Contents");
    for (QPushButton* b : {back, forward, contents}) {
        // Without this, Return in the dialog could press a button instead of acting in the page.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    browser = new QTextBrowser;
    browser->setAccessibleName("Manual page");
    // Pages of the manual open here; addresses outside it go to the system if it can.
    browser->setOpenExternalLinks(false);
    // With both switched off, every click arrives at anchorClicked: local or relative links
    // resolve against the current page, anything else goes to the desktop's default handler.
    browser->setOpenLinks(false);
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.isLocalFile() || link.isRelative())
            browser->setSource(browser->source().resolved(link));
        else
            QDesktopServices::openUrl(link);
    });
    layout->addWidget(browser, 1);
    connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    connect(contents, &QPushButton::clicked, this, [this] { browser->setSource(m_contents); });
    connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    back->setEnabled(false);
    forward->setEnabled(false);
    resize(720, 560);
}

void CHelpViewer::Show(const QUrl& page) {
    // A page in some folder gives that folder's index.html as the Contents target.
    m_contents = QUrl::fromLocalFile(QFileInfo(page.toLocalFile()).absolutePath() + "/index.html");
    browser->setSource(page);
    show();
    raise();
    activateWindow();
}

QUrl CHelpViewer::Page() const { return browser->source(); }

}  // namespace ks
