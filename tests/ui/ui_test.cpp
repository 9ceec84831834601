// The desktop app driven offscreen: layout, lists, page enabling, gestures,
// the anti-aliased primitives and a whole training run through the timer.
#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include "model/project.h"
#include "model/random.h"
#include "support/recording_prompt.h"
#include "support/temp_dir.h"
#include "ui/ui_support.h"
#include "ui/view_words.h"
#include "session/session.h"
#include <QLabel>
#include <QLineSeries>
#include <QSpinBox>
#include "model/training_defaults.h"
#include "ui/graphics.h"
#include "ui/tile_glyph.h"
#include "ui/pages.h"
#include "ui/dialogs/output_dialog.h"
#include "ui/dialogs/scenario_dialog.h"
#include "ui/dialogs/variable_dialog.h"
#include "ui/learning_curve.h"
#include "ui/main_window.h"

namespace ks {
QString ScenarioStatusText(const CScenario& s);
}

using namespace ks;

namespace {

// A new project with that many inputs (each from 0 to 10) and outputs, all attached.
CProject& NewProjectWith(CVeltrinoDlg& w, int inputs, int outputs) {
    w.NewProject();
    CProject& p = w.Project();
    for (int i = 0; i < inputs; ++i) {
        VARIABLE_RECORD rec;
        rec.maximum = 10;
        p.AttachNewInput(p.AddInput(rec, "input " + std::to_string(i)), {0, 0});
    }
    for (int i = 0; i < outputs; ++i) {
        auto o = std::make_unique<COutput>();
        o->m_name = "output " + std::to_string(i);
        COutput* raw = o.get();
        p.m_outputs.AddOutput(std::move(o));
        p.AttachNewOutput(raw, {0, 0});
    }
    return p;
}

}  // namespace

class UiTest : public QObject {
    Q_OBJECT

    void Shot(QWidget& w, const char* name) { test::Shot(w, name); }
    void Populate(CVeltrinoDlg& w) { test::Populate(w); }

private slots:
    void gaugesShowTheValueAsItIsWhenDrawn() {
        struct Case { double value, minimum, maximum; int top; };
        const KRect gauge{52, 18, 60, 60};  // 42 pixels tall
        // Beyond the range: full or empty, never drawn over the tile's title.
        for (const Case& c : {Case{5, 0, 10, 39}, Case{10, 0, 10, 18}, Case{0, 0, 10, 60}, Case{4, 4, 4, 60},
                              Case{15, 0, 10, 18}, Case{1e300, 0, 1, 18}, Case{-1e300, 0, 1, 60}, Case{-5, 0, 10, 60}}) {
            const KRect fill = GaugeFill(gauge, c.value, c.minimum, c.maximum);
            QCOMPARE(fill.top, c.top);
            QCOMPARE(fill.bottom, 60);
        }
        // A value set without laying the bars out again (as a training run
        // sets them) shows at the next paint.
        test::Window t;
        auto& w = t.w;
        NewProjectWith(w, 1, 1);
        w.resize(1100, 720);  // lays the bars out
        QCoreApplication::processEvents();
        CVariable* v = w.Project().m_inputs.m_items[0].get();
        const KRect g = InputGlyphOf(v->m_rect).gauge;
        const QPoint low(g.left + 3, g.bottom - 3), high(g.left + 3, g.top + 3);
        const QColor red = ToQColor(0xC80000);  // the fill's colour
        w.Session().SetInputValue(v, 5);
        QImage shown = w.View().grab().toImage();
        QCOMPARE(shown.pixelColor(low), red);
        QVERIFY(shown.pixelColor(high) != red);
        w.Session().Locked([&] { v->SetValue(10); });
        w.View().Draw();  // as the window redraws during a run
        shown = w.View().grab().toImage();
        QCOMPARE(shown.pixelColor(high), red);
    }

    void layoutModesAndViewGrowth() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        w.resize(1341, 700);
        QCoreApplication::processEvents();
        QCOMPARE(w.Client().width(), 1341);
        QCOMPARE(w.LayoutMode(), 2);
        QVERIFY(!w.ToolTabs().isVisible());
        QCOMPARE(w.BuildPage().x(), 741);
        QCOMPARE(w.TrainPage().x(), 941);
        QCOMPARE(w.SimulatePage().x(), 1141);
        Shot(w, "wide");
        // The view takes what the pages leave, and up to three fifths of the height.
        for (const QSize size : {QSize(1340, 700), QSize(1100, 720), QSize(2400, 1400), QSize(1920, 1050)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            const int pagesRight = w.LayoutMode() == 2 ? w.SimulatePage().geometry().right() : w.BuildPage().geometry().right();
            QCOMPARE(w.View().x(), 10);
            QCOMPARE(pagesRight + 1 + 8, w.Client().width());
            QCOMPARE(w.BuildPage().x(), w.View().geometry().right() + 1 + 11);
            QCOMPARE(w.View().height(), std::max(420, w.Client().height() * 3 / 5));
            QVERIFY(w.List().height() >= 100);
        }
        QVERIFY(w.View().width() > 1000);
        // What the view shows keeps its place in the middle as the view grows.
        Populate(w);
        w.resize(1100, 720);
        QCoreApplication::processEvents();
        const int inputs = w.Project().m_inputs.m_iOffset, outputs = w.Project().m_outputs.m_iOffset;
        const int network = w.Project().m_viewOffset.x, viewWidth = w.View().width();
        w.resize(1300, 720);
        QCoreApplication::processEvents();
        const int half = (w.View().width() - viewWidth) / 2;
        QCOMPARE(half, 100);
        QCOMPARE(w.Project().m_inputs.m_iOffset, inputs + half);
        QCOMPARE(w.Project().m_outputs.m_iOffset, outputs + half);
        QCOMPARE(w.Project().m_viewOffset.x, network + half);
        // A project opened shows in the middle of the view whatever view it was saved from.
        for (const QSize size : {QSize(1100, 720), QSize(1900, 1000)}) {
            w.resize(size);
            QCoreApplication::processEvents();
            QVERIFY(w.OpenProjectFile(KESTRINE_EXAMPLES "/loan_decision.ksm"));
            const CProject& p = w.Project();
            const int middle = w.View().width() / 2;
            auto tilesMiddle = [](const auto& items) {
                return (items.front()->m_rect.left + items.back()->m_rect.right) / 2;
            };
            QVERIFY(std::abs(tilesMiddle(p.m_inputs.m_items) - middle) < 40);
            QVERIFY(std::abs(tilesMiddle(p.m_outputs.m_items) - middle) < 40);
            int left = INT32_MAX, right = INT32_MIN;
            for (const auto& r : p.Model()->m_receptors) {
                left = std::min(left, r->m_pos.x + p.m_viewOffset.x);
                right = std::max(right, r->m_pos.x + r->m_iSize + p.m_viewOffset.x);
            }
            QVERIFY(std::abs((left + right) / 2 - (CDisplay::kPaletteWidth + w.View().width()) / 2) < 40);
        }
        // The window keeps a size at which everything fits, on a 1024 by 600
        // screen too: the view gives up height so the list keeps room ...
        w.resize(200, 100);
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), QSize(960, 500));
        QVERIFY(w.View().width() >= 720);
        QVERIFY(w.BuildPage().geometry().right() < w.Client().width());
        QVERIFY(w.View().height() >= 200);
        QVERIFY(w.List().height() >= 100);
        QVERIFY(w.List().geometry().bottom() < w.Client().height() - 24);  // above the status strip
        // ... and the view still clamps when its area is smaller (a window manager may force it).
        w.setMinimumSize(0, 0);
        w.resize(200, 100);
        QCoreApplication::processEvents();
        QCOMPARE(w.View().size(), QSize(360, 156));
    }

    void pageEnabling() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(!w.BuildPage().newInput->isEnabled());
        QVERIFY(!w.TrainPage().startStop->isEnabled());
        QVERIFY(!w.SimulatePage().start->isEnabled());
        QCOMPARE(w.Panel().inputs->text(), QString("0"));
        Populate(w);
        QVERIFY(w.BuildPage().newInput->isEnabled());
        QVERIFY(w.SimulatePage().step->isEnabled());
        // The band above the view says which mode the window is in.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SimulatePage().start->click();
        w.Client().repaint();
        QVERIFY2(w.Client().accessibleName().endsWith(" - Simulation Mode"), qPrintable(w.Client().accessibleName()));
        w.SimulatePage().stop->click();
        w.Client().repaint();
        QVERIFY(w.Client().accessibleName().endsWith(" - Build Mode"));
        QVERIFY(!w.TrainPage().startStop->isEnabled());  // no scenarios yet
        QCOMPARE(w.Panel().inputs->text(), QString("2"));
        // Spin buttons: up on Reset Limit 2000 gives 2010, up on learn rate 0.25 shows 0.260.
        w.TrainPage().up[3]->click();
        QCOMPARE(w.TrainPage().values[3]->text(), QString("2010"));
        w.TrainPage().up[0]->click();
        QCOMPARE(w.TrainPage().values[0]->text(), QString("0.260"));
        Shot(w, "populated");
    }

    void scenarioStatusText() {
        CScenario s;
        s.m_fScore = 0.82f;  // the single-precision 0.82 is not above 0.82
        QCOMPARE(ScenarioStatusText(s), QString("Not learned: 0.820"));
        s.m_fScore = 1.0f;
        QCOMPARE(ScenarioStatusText(s), QString("Learned"));
    }

    // Forty inputs and twelve outputs: the bars scroll by arrow, wheel and
    // keyboard to every tile, and no tile covers a caption or is reached
    // where it is hidden.
    void barsReachEveryTile() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        CProject& p = NewProjectWith(w, 40, 12);
        CDisplay& view = w.View();
        view.Align();
        for (bool inputs : {true, false}) {
            const CDisplay::BarLane lane = view.Lane(inputs);
            QVERIFY(lane.overflows);
            const int& offset = inputs ? p.m_inputs.m_iOffset : p.m_outputs.m_iOffset;
            QCOMPARE(offset, lane.left);  // the first tile first, right of the caption
            const int y = inputs ? 30 : view.height() - 30;
            // Under the caption nothing is reached, though tiles may lie there once scrolled.
            const int before = offset;
            view.LeftDown(QPoint(lane.right + 4, y), false);  // the forward arrow
            view.LeftUp(QPoint(lane.right + 4, y));
            QVERIFY(offset < before);
            QWheelEvent back(QPointF(lane.left + 30, y), view.mapToGlobal(QPointF(lane.left + 30, y)), QPoint(), QPoint(0, 240),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &back);
            QCOMPARE(offset, lane.left);  // kept in range: no gap before the first tile
            for (int i = 0; i < 60; ++i) view.ScrollBar(inputs, 1);
            QCOMPARE(offset + lane.total, lane.right);  // nor after the last
            QCOMPARE(view.TextAt(QPoint(lane.left - 30, y)), QString());
        }
        // The keyboard brings its tile into sight.
        view.MoveKeyboard(kPartInputs, 0);
        QCOMPARE(p.m_inputs.m_iOffset, view.Lane(true).left);
        view.MoveKeyboard(kPartInputs, 39);
        const KRect last = p.m_inputs.m_items.back()->m_rect;
        QVERIFY(last.left >= view.Lane(true).left && last.right <= view.Lane(true).right);
        QCOMPARE(view.TextAt(QPoint((last.left + last.right) / 2, 30)), QString("input 39: 0.00"));
    }

    // Forty sensors laid out are wider than the view: the network shows
    // whole, what is under the pointer stays the thing hovered and clicked,
    // and Ctrl with the wheel zooms around the pointer.
    void aWideNetworkShowsWholeAndZooms() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        CProject& p = NewProjectWith(w, 40, 1);
        w.BuildPage().modelView->click();  // the network itself
        CDisplay& view = w.View();
        view.Align();
        QVERIFY(view.Zoom() < 1.0);
        const QRect between(CDisplay::kPaletteWidth, CDisplay::kBarHeight, view.width() - CDisplay::kPaletteWidth,
                            view.height() - 2 * CDisplay::kBarHeight);
        CReceptor* last = p.Model()->Sensors().back();
        auto centre = [&](const CReceptor* r) {
            const double z = view.Zoom();
            return QPoint(p.m_viewOffset.x + static_cast<int>((r->m_pos.x + r->m_iSize / 2) * z),
                          p.m_viewOffset.y + static_cast<int>((r->m_pos.y + r->m_iSize / 2) * z));
        };
        for (const auto& r : p.Model()->m_receptors) {
            QVERIFY2(between.contains(centre(r.get())), r->m_label.c_str());
            // The scale's line above it stays clear.
            const int top = p.m_viewOffset.y + static_cast<int>(std::floor(r->m_pos.y * view.Zoom()));
            QVERIFY2(top >= CDisplay::kBarHeight + 12 + CDisplay::kScaleLineHeight - 1, r->m_label.c_str());
        }
        QVERIFY(view.TextAt(centre(last)).startsWith(QString::fromStdString(last->m_label)));
        // Zooming in around a receptor keeps it under the pointer.
        const QPoint at = centre(last);
        QWheelEvent in(QPointF(at), view.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 240), Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
        const double before = view.Zoom();
        QApplication::sendEvent(&view, &in);
        QVERIFY(std::abs(view.Zoom() - before * 1.5625) < 1e-9);
        QVERIFY((centre(last) - at).manhattanLength() <= 2);
        QVERIFY(view.TextAt(centre(last)).startsWith(QString::fromStdString(last->m_label)));
        // Ctrl+0 shows it whole again.
        view.FitNetwork(true);
        QCOMPARE(view.Zoom(), before);
        // Its picture (model view) stands in the middle between the bars, not
        // where the offset of the network shown whole would put it.
        w.BuildPage().modelView->click();
        QVERIFY(p.m_bModelView);
        QVERIFY(view.Zoom() < 1.0);
        const QRect picture = PictureRect(p, view.Zoom());
        QVERIFY(between.contains(picture));
        QVERIFY((picture.center() - between.center()).manhattanLength() < 20);
        view.Draw();
        const QImage shown = view.grab().toImage();
        int drawn = 0;
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x) drawn += shown.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY2(drawn > picture.width() * picture.height() / 4, qPrintable(QString::number(drawn)));
    }

    void gestures() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        Populate(w);
        w.BuildPage().modelView->click();  // show the network itself, not its picture
        QVERIFY(!w.Project().m_bModelView);
        CDisplay& view = w.View();
        CReceptorMgr& m = *w.Project().Model();
        // Drop a processor from the palette (the third template).
        const int processors = m.CountReceptors(kProcessor);
        view.LeftDown(QPoint(18, CDisplay::kBarHeight + 12 + 120 + 12), false);
        view.MouseMove(QPoint(300, 200), Qt::LeftButton);
        view.LeftUp(QPoint(300, 200));
        QCOMPARE(m.CountReceptors(kProcessor), processors + 1);
        CReceptor* fresh = m.Processors().back();
        QCOMPARE(fresh->m_pos.x, 300 - 16 - w.Project().m_viewOffset.x);

        // Right-drag the sensor onto the new processor connects them (it was connected automatically: refused).
        CReceptor* sensor = m.Sensors().front();
        auto centre = [&](const CReceptor* r) {
            return QPoint(r->m_pos.x + 12 + w.Project().m_viewOffset.x, r->m_pos.y + 12 + w.Project().m_viewOffset.y);
        };
        view.RightDown(centre(sensor), false);
        view.MouseMove(centre(fresh), Qt::RightButton);
        view.RightUp(centre(fresh));
        QVERIFY(m.IsConnected(sensor, fresh));
        QCOMPARE(prompt.notices.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(prompt.notices.back()), QString("These receptors are already connected."));

        // A refused pair: processor onto processor.
        CReceptor* other = m.Processors().front();
        view.RightDown(centre(other), false);
        view.RightUp(centre(fresh));
        QCOMPARE(QString::fromStdString(prompt.notices.back()),
                 QString("CONNECTION_NOTALLOWED: CONNECTION_PROCESSOR_TO_PROCESSOR"));

        // Right-drag an input onto its own item asks for the slider.
        CVariable* input = w.Project().m_inputs.m_items.front().get();
        CVariable* asked = nullptr;
        view.onSlider = [&](CVariable* v) { asked = v; };
        const QPoint item(input->m_anchor.x, 30);
        view.RightDown(item, false);
        view.MouseMove(item + QPoint(3, 0), Qt::RightButton);
        view.RightUp(item + QPoint(3, 0));
        QCOMPARE(asked, input);
        Shot(w, "after-gestures");
    }

    void networkTextsHaveRoomAndShowWholeOnHover() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        Populate(w);
        w.BuildPage().modelView->click();
        CReceptorMgr& m = *w.Project().Model();
        // Align All spaces a row for its values when the row still fits...
        w.View().Align();
        const auto& sensors = m.Sensors();
        QVERIFY(sensors.size() == 2);
        const int pitch = sensors[1]->m_pos.x - sensors[0]->m_pos.x;
        QVERIFY2(pitch > 56, qPrintable(QString::number(pitch)));
        // ...and no wider than the usual pitch when it does not.
        w.Project().m_bShowValues = w.Project().m_bShowNames = false;
        w.View().Align();
        QCOMPARE(sensors[1]->m_pos.x - sensors[0]->m_pos.x, 56);
        // Hovering gives the whole text, whatever was drawn.
        CReceptor* s = sensors[0];
        s->m_label = "A sensor with a name far too long for its room";
        const QPoint on(s->m_pos.x + 12 + w.Project().m_viewOffset.x, s->m_pos.y + 12 + w.Project().m_viewOffset.y);
        QVERIFY(w.View().TextAt(on).startsWith("A sensor with a name far too long for its room\nIN:  "));
        CVariable* input = w.Project().m_inputs.m_items.front().get();
        QCOMPARE(w.View().TextAt(QPoint(input->m_anchor.x, 30)), QString("Speed: ") + QString::fromStdString(input->ValueText()));
        w.Project().m_bShowValues = w.Project().m_bShowNames = true;
        w.View().Draw();
        Shot(w, "long-label");
        // Near the view's right edge a value is left out rather than cut
        // there (a cut number reads as another number).
        w.Project().m_bShowConnections = false;
        CReceptor* edge = sensors[1];
        const double z = w.View().Zoom();
        const int right = w.View().width();
        w.Session().MoveReceptor(edge, {static_cast<int>((right - 40 - w.Project().m_viewOffset.x) / z), edge->m_pos.y});
        w.View().Draw();
        const QImage shown = w.View().grab().toImage();
        const KPoint off = w.Project().m_viewOffset;
        const KRect& model = edge->m_geo.body;
        const QRect body(QPoint(off.x + static_cast<int>(std::lround(model.left * z)), off.y + static_cast<int>(std::lround(model.top * z))),
                         QPoint(off.x + static_cast<int>(std::lround(model.right * z)) - 1, off.y + static_cast<int>(std::lround(model.bottom * z)) - 1));
        QVERIFY(body.right() < right - 10 && body.right() > right - 30);
        const QRgb background = shown.pixel(right - 3, body.top() - 40);
        for (int y = body.top(); y <= body.bottom(); ++y)
            for (int x = body.right() + 2; x < right; ++x) QCOMPARE(shown.pixel(x, y), background);
    }

    void antiAliasedPrimitives() {
        QImage image(24, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        CTGraphics::DrawLineAA(image, 10, 10, 0, 0, 0x000000);
        QCOMPARE(image.pixel(10, 10), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
        image.fill(Qt::white);
        CTGraphics::DrawLineAA(image, 2, 5, 12, 5, 0x0000FF);  // red, horizontal
        for (int x = 2; x <= 12; ++x) QCOMPARE(image.pixel(x, 5), qRgb(255, 0, 0));
        for (int x = 3; x < 12; ++x) QCOMPARE(image.pixel(x, 6), qRgb(255, 255, 255));
        image.fill(Qt::white);
        CTGraphics::DrawEllipseAA(image, 0, 0, 24, 24, 0x000000);
        QCOMPARE(image.pixel(12, 0), qRgb(0, 0, 0));   // top of the circle of radius 12 around (12, 12)
        QCOMPARE(image.pixel(0, 12), qRgb(0, 0, 0));   // left
        QCOMPARE(image.pixel(12, 12), qRgb(255, 255, 255));
    }

    void trainingRunThroughTheTimer() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        // The winner rule does not learn this example to the end: the run is
        // still going when the controls are checked, however fast the machine.
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        w.Project().m_trainingSeed = 2;
        QVERIFY(w.TrainPage().startStop->isEnabled());
        w.TrainPage().startStop->click();
        QVERIFY(w.TrainingTimer().isActive());
        QVERIFY(!w.BuildPage().newInput->isEnabled());
        QVERIFY(!w.TrainPage().createScenarios->isEnabled());
        QVERIFY(!w.TrainPage().holdOut->isEnabled());  // the split cannot change under a run
        QVERIFY(w.TrainPage().startStop->isEnabled());
        Shot(w, "training");
        // A long cycle (a big project's): the status strip paints without
        // waiting for it, and the tick that waits for it puts the next one
        // off by twice as long, so the window keeps time for the user.
        std::atomic<bool> held{false};
        std::thread cycle([&] {
            w.Runner().Locked([&] {
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            });
        });
        while (!held) std::this_thread::yield();
        QElapsedTimer took;
        took.start();
        w.Client().grab();  // painted now, whatever the platform's update policy
        QVERIFY2(took.elapsed() < 150, qPrintable(QString::number(took.elapsed())));
        took.restart();
        w.OnTrainingTimer();
        const qint64 tick = took.elapsed();
        cycle.join();
        QVERIFY(tick >= 100);
        QVERIFY(w.TrainingTimer().interval() >= std::min<qint64>(1000, 2 * tick - 20));
        w.TrainPage().startStop->click();
        QVERIFY(!w.TrainingTimer().isActive());
        QVERIFY(w.TrainPage().createScenarios->isEnabled());

        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/fruit_sorting.ksm"));
        w.Project().m_trainingSeed = 2;
        // Fresh weights from a fixed seed, so the run is the same whatever ran before.
        SeedRandom(5);
        w.Runner().Locked([&] { w.Project().Model()->RandomizeAllWeights(); });
        w.TrainPage().startStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.TrainingTimer().isActive(), 60000);
        QCOMPARE(w.Panel().learned->text(), QString("12"));
        QVERIFY(w.BuildPage().newInput->isEnabled());
        QCOMPARE(test::ListRows(w), 12);
        QCOMPARE(test::ListCell(w, 0, -1), QString("Learned"));
        Shot(w, "trained");
    }

    // While a run is on, a person resizes the window, uses the menus and the
    // keyboard: the window and the training thread never touch the same data
    // unlocked (the ThreadSanitizer build runs this), and every edit that
    // reaches the session is refused and said, whichever way it came.
    void resizingMenusAndKeysDuringARun() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        w.Project().m_trainingSeed = 2;
        const auto structure = [&] {
            return w.Runner().Locked([&] {
                const CProject& p = w.Project();
                return std::vector<std::size_t>{static_cast<std::size_t>(p.m_inputs.Count()),
                                                static_cast<std::size_t>(p.m_outputs.Count()),
                                                p.Model()->m_receptors.size(), p.Model()->m_connections.size(),
                                                static_cast<std::size_t>(p.Scenarios()->Count())};
            });
        };
        const auto before = structure();
        w.Project().m_inputs.Select(w.Project().m_inputs.m_items.front().get());
        w.TrainPage().startStop->click();
        QVERIFY(w.Session().Training());
        auto menuAction = [&](const QString& text) -> QAction* {
            for (QAction* menu : w.menuBar()->actions())
                for (QAction* a : menu->menu()->actions())
                    if (QString(a->text()).remove('&') == text) return a;
            return nullptr;
        };
        prompt.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
        for (int round = 0; round < 3; ++round) {
            for (const QSize size : {QSize(960, 680), QSize(1400, 900), QSize(1100, 720)}) {
                w.resize(size);
                QTest::qWait(20);  // timer ticks between the resizes
            }
            menuAction("Start Training")->trigger();  // a run is on: nothing
            // What a run forbids is off in the menus as on the pages; triggered anyway, nothing changes.
            QVERIFY(!menuAction("Delete Selected Inputs")->isEnabled());
            QVERIFY(!w.BuildPage().deleteInput->isEnabled());
            menuAction("Delete Selected Inputs")->trigger();
            menuAction("Delete Selected Outputs")->trigger();
            menuAction("Add Bias to Processors")->trigger();
            w.View().setFocus();
            for (Qt::Key key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Delete, Qt::Key_Down, Qt::Key_Delete})
                QTest::keyClick(&w.View(), key);
            // Clicks on the bars, the network and the empty view, and a drag of the inputs bar.
            for (const QPoint at : {QPoint(150, 30), QPoint(w.View().width() / 2, w.View().height() / 2),
                                    QPoint(80, 200), QPoint(150, w.View().height() - 30)})
                QTest::mouseClick(&w.View(), Qt::LeftButton, {}, at);
            QTest::mousePress(&w.View(), Qt::LeftButton, {}, QPoint(300, 20));
            QTest::mouseMove(&w.View(), QPoint(320, 20));
            QTest::mouseRelease(&w.View(), Qt::LeftButton, {}, QPoint(320, 20));
            w.Session().AddProcessor();
            w.Session().RemoveBiases();
            QVERIFY(w.Session().Training());
        }
        QCOMPARE(structure(), before);
        QVERIFY(!prompt.notices.empty());
        QCOMPARE(QString::fromStdString(prompt.notices.back()),
                 QString("Training is running. Stop it before changing the network, the inputs, the outputs or the "
                         "scenarios."));
        QCOMPARE(QString::fromStdString(w.Session().UndoName()), QString());
        menuAction("Stop Training")->trigger();
        QVERIFY(!w.Session().Training());
        QVERIFY(menuAction("Delete Selected Inputs")->isEnabled());
        QVERIFY(!w.TrainingTimer().isActive());
        QVERIFY(w.HasUnsavedChanges());  // the run changed the weights
    }

private:
    template <class D, class F>
    void OnDialog(F act) { test::OnDialog<D>(this, act); }

private slots:
    void variableDialogDefaultsAndDescriptors() {
        CdlgVariable d(nullptr, "", 0xFFFFFF, nullptr, -1);
        QCOMPARE(d.nameBox->text(), QString("Variable Name"));
        QVERIFY(d.rangedType->isChecked());
        QCOMPARE(d.minBox->text(), QString("0.00"));
        QCOMPARE(d.maxBox->text(), QString("100.00"));
        QCOMPARE(d.valueBox->text(), QString("0.00"));
        QCOMPARE(d.incrementBox->text(), QString("0.10"));
        QTest::keyClicks(d.nameBox, " A");  // typed before the type is chosen: kept
        d.listType->click();
        QCOMPARE(d.nameBox->text(), QString("Variable Name A"));
        for (int i = 0; i < 3; ++i) {
            OnDialog<CdlgDescriptor>([](CdlgDescriptor& item) { item.accept(); });
            d.addItem->click();
        }
        QCOMPARE(d.m_items.ItemCount(), 3);
        QCOMPARE(QString::fromStdString(d.m_items.m_items[2]->text), QString("item 3"));
        QCOMPARE(d.m_items.m_items[2]->index, 2);
        QCOMPARE(d.m_iCurrentIndex, 0);
        d.deleteItem->click();  // deletes the current (first) item
        QCOMPARE(d.m_items.ItemCount(), 2);
        QCOMPARE(QString::fromStdString(d.m_items.m_items[0]->text), QString("item 2"));
        QCOMPARE(d.m_items.m_items[1]->index, 1);
        QCOMPARE(d.m_iCurrentIndex, -1);
        d.accept();
        QCOMPARE(QString::fromStdString(d.m_record.name), QString("Variable Name A"));
        QCOMPARE(d.m_record.value, -1.0);  // no current item
        QCOMPARE(d.m_record.maximum, 2.0);
    }

    void addInputAndOutputFlows() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        w.NewProject();
        OnDialog<CdlgOutput>([](CdlgOutput& d) {
            QCOMPARE(d.nameBox->text(), QString("Output 0"));
            d.accept();
        });
        w.EditOutput(nullptr);
        QCOMPARE(w.Project().m_outputs.Count(), 1);
        OnDialog<CdlgVariable>([](CdlgVariable& d) {
            d.nameBox->setText("Speed");
            d.maxBox->setText("50");
            d.accept();
        });
        w.EditInput(nullptr);
        QCOMPARE(w.Project().m_inputs.Count(), 1);
        CVariable& speed = *w.Project().m_inputs.m_items[0];
        QCOMPARE(QString::fromStdString(speed.m_name), QString("Speed"));
        QCOMPARE(speed.m_dMax, 50.0);
        QVERIFY(speed.m_bAttached);
        for (int i = 0; i < 3; ++i) w.Project().Scenarios()->CreateScenario(nullptr);
        // A new input while scenarios exist: Cancel adds nothing.
        prompt.answers = {Answer::Cancel};
        w.EditInput(nullptr);
        QCOMPARE(w.Project().m_inputs.Count(), 1);
        QVERIFY(prompt.asked.back().find("There are 3 scenarios") == 0);
        // Yes: every scenario gets a value for the new input.
        prompt.answers = {Answer::Yes};
        OnDialog<CdlgVariable>([](CdlgVariable& d) {
            d.booleanType->click();
            d.trueValue->click();
            d.accept();
        });
        w.EditInput(nullptr);
        QCOMPARE(w.Project().m_inputs.Count(), 2);
        const CVariable& flag = *w.Project().m_inputs.m_items[1];
        QCOMPARE(flag.m_iType, std::int32_t(kBoolean));
        QCOMPARE(flag.m_dValue, 1.0);
        for (const auto& s : w.Project().Scenarios()->Scenarios()) {
            QCOMPARE(s->m_inputs.size(), std::size_t(2));
            QCOMPARE(s->m_inputs[1].variableID, flag.m_ID);
            QCOMPARE(s->m_inputs[1].value, 1.0);
        }
        Shot(w, "after-dialogs");
    }

    void scenarioDialogAndAddScenario() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        Populate(w);
        CProject& p = w.Project();
        CScenarioMgr& sm = *p.Scenarios();
        CReceptor* stop = p.Model()->Actions()[1];
        // Add Scenario: the dialog retargets and renames the new scenario.
        OnDialog<CdlgScenario>([&](CdlgScenario& d) {
            QCOMPARE(d.countBox->text(), QString("1"));
            QCOMPARE(d.profile->topLevelItem(0)->text(1), QString("0.00"));
            d.target->setCurrentIndex(1);
            d.nameBox->setText("Braking");
            d.accept();
        });
        w.AddScenarioForOutput(nullptr);
        QCOMPARE(sm.Count(), 1);
        QCOMPARE(sm.Scenarios()[0]->m_iTargetID, stop->m_ID);
        QCOMPARE(QString::fromStdString(sm.Scenarios()[0]->m_name), QString("Braking"));
        // Cancel deletes the scenario just created.
        OnDialog<CdlgScenario>([](CdlgScenario& d) { d.reject(); });
        w.AddScenarioForOutput(nullptr);
        QCOMPARE(sm.Count(), 1);
        // Two selected: the profile shows -multi-.
        sm.CreateScenario(nullptr);
        sm.SelectAll();
        OnDialog<CdlgScenario>([](CdlgScenario& d) {
            QCOMPARE(d.profile->topLevelItem(0)->text(1), QString("-multi-"));
            d.target->setCurrentIndex(0);
            d.accept();
        });
        QVERIFY(w.EditScenarios(nullptr));
        for (const auto& s : sm.Scenarios()) QCOMPARE(s->m_iTargetID, p.Model()->Actions()[0]->m_ID);
    }

    void deletingAsksAboutScenarios() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        Populate(w);
        CProject& p = w.Project();
        for (int i = 0; i < 2; ++i) p.Scenarios()->CreateScenario(p.Model()->Actions()[1]);
        p.m_outputs.ClearSelection();
        p.m_outputs.Select(p.m_outputs.m_items[1].get());
        prompt.answers = {Answer::No};
        w.DeleteSelectedOutputs();
        QCOMPARE(p.m_outputs.Count(), 2);
        QVERIFY(prompt.asked.back().find("There are 2 scenarios for this model that currently have this output") == 0);
        QVERIFY(prompt.asked.back().find("\n\nOutput: \"" + p.m_outputs.m_items[1]->m_name + "\"") != std::string::npos);
        prompt.answers = {Answer::Yes};
        w.DeleteSelectedOutputs();
        QCOMPARE(p.m_outputs.Count(), 1);
        QCOMPARE(p.Scenarios()->Count(), 0);
        p.Scenarios()->CreateScenario(nullptr);
        // Nothing selected: nothing asked, and the window says what to do.
        p.m_inputs.ClearSelection();
        const std::size_t asked = prompt.asked.size();
        w.DeleteSelectedInputs();
        QCOMPARE(prompt.asked.size(), asked);
        QVERIFY(w.Told().startsWith("Select the inputs to delete first"));
        CVariable* first = p.m_inputs.m_items[0].get();
        const std::string name = first->m_name;
        p.m_inputs.Select(first);
        prompt.answers = {Answer::Yes};
        w.DeleteSelectedInputs();
        QCOMPARE(p.m_inputs.Count(), 1);
        QVERIFY(prompt.asked.back().find("There are 1 scenarios for this model that will need to be updated by removing") == 0);
        QVERIFY(prompt.asked.back().find("\n\nInput: \"" + name + "\"") != std::string::npos);
    }

    void newProjectOffersToSaveTheOpenOne() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        Populate(w);
        prompt.answers = {Answer::Cancel};
        w.NewProject();
        QCOMPARE(w.Project().m_inputs.Count(), 2);  // Cancel keeps the project
        QCOMPARE(QString::fromStdString(prompt.asked.back()),
                 QString("You have a project currently open. Would you like to save this project before you start a new one?"));
        prompt.answers = {Answer::No};
        w.NewProject();
        QCOMPARE(w.Project().m_inputs.Count(), 0);
    }

    void sliderPopUp() {
        CVariable v;
        v.m_name = "Speed";
        v.SetRange(0.5, 9.5);
        v.SetValue(3.7);
        int moves = 0;
        // The dialog asks for values; the caller sets them.
        CdlgSliderInput slider(v, [&](double value, bool restoring) {
            v.SetValue(value);
            moves += restoring ? 0 : 1;
        });
        // A Ranged Double moves in fine steps over its range, never leaving it.
        QCOMPARE(slider.slider->minimum(), 0);
        QCOMPARE(slider.slider->maximum(), 1000);
        QCOMPARE(slider.slider->value(), 356);
        emit slider.slider->sliderMoved(0);
        QCOMPARE(v.m_dValue, 0.5);
        emit slider.slider->sliderMoved(1000);
        QCOMPARE(v.m_dValue, 9.5);
        QCOMPARE(moves, 2);
        // A click on the track or a key moves the value as well as the handle.
        slider.slider->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(slider.slider->value(), 256);
        QCOMPARE(v.m_dValue, slider.ValueAt(256));
        QCOMPARE(moves, 3);
        slider.reject();  // Escape
        QCOMPARE(v.m_dValue, 3.7);
        // Other inputs move by whole numbers.
        CVariable whole;
        whole.m_iType = kRangedInteger;
        whole.SetRange(0, 9);
        whole.SetValue(3);
        CdlgSliderInput steps(whole, [&](double value, bool) { whole.SetValue(value); });
        QCOMPARE(steps.slider->maximum(), 9);
        QCOMPARE(steps.slider->value(), 3);
        steps.slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(whole.m_dValue, 4.0);
    }

    void heldOutFiguresAndTheLearningCurve() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        CdlgToolsPageTrain& page = w.TrainPage();
        QCOMPARE(page.heldOutFigure->text(), QString("Held out: -"));
        page.holdOut->setValue(30);
        page.patience->setValue(100);
        page.threads->setValue(2);
        QCOMPARE(*store.ReadInt(kSettingsSection, kKeyHoldOutPercent), 30);  // kept per user
        QCOMPARE(*store.ReadInt(kSettingsSection, kKeyThreads), 2);
        w.SetTrainingMethod(TrainingMethod::Rprop);
        // A cycle limit ends the run there, and the page says so.
        page.maxCycles->setValue(2);
        page.startStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.TrainingTimer().isActive(), 60000);
        QVERIFY(w.Session().LastRun().valid);
        QCOMPARE(w.Session().LastRun().reason, StopReason::CycleLimit);
        QCOMPARE(w.Session().LastRun().latest.cycle, 2);
        QVERIFY(page.stopFigure->text().startsWith("Stopped: cycle limit"));
        page.maxCycles->setValue(0);
        w.EraseKnowledge();
        page.startStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.TrainingTimer().isActive(), 60000);
        int held = 0;
        for (const auto& s : w.Project().Scenarios()->Scenarios()) held += s->m_bHeldOut ? 1 : 0;
        QCOMPARE(held, 9);  // 30% of each decision of the thirty
        QCOMPARE(w.Project().m_trainingThreads, 2);  // the run took the page's thread count
        const RunSummary& last = w.Session().LastRun();
        QVERIFY(last.valid && last.hasHeldOut);
        QCOMPARE(page.heldOutFigure->text(),
                 QString::asprintf("Held out: %.1f%% (%d of 9)", 100.0 * last.best.heldOutCorrect / 9, last.best.heldOutCorrect));
        QVERIFY(page.trainingFigure->text().endsWith(QString::asprintf("of %d)", last.best.trainingCases)));
        QVERIFY(page.stopFigure->text().startsWith("Stopped: "));
        QVERIFY(page.holdOut->isEnabled());
        // The curve shows both series, one point per row of the run.
        w.ShowLearningCurve();
        CLearningCurve* curve = w.findChild<CLearningCurve*>();
        QVERIFY(curve && curve->isVisible());
        QVERIFY(curve->learned->count() > 1);
        QCOMPARE(curve->heldOut->count(), curve->learned->count());
        QVERIFY(curve->heldOut->isVisible());
        // The state kept is marked at its cycle, and the curve saves as CSV and as a picture.
        QVERIFY(curve->kept->isVisible());
        QCOMPARE(curve->kept->at(0).x(), static_cast<double>(last.best.cycle));
        test::TempDir dir;
        QString asked;
        curve->chooseFile = [&](const QString&, const QString&, const QString& suffix) {
            return QString::fromStdString(dir.File("curve." + suffix.toStdString()));
        };
        curve->told = [&](const QString& text, bool) { asked = text; };
        curve->saveCsv->click();
        const std::string csv = test::ReadAll(dir.File("curve.csv"));
        QVERIFY(csv.rfind("cycle,seconds,learned_percent,training_error,held_out_accuracy,held_out_error\n", 0) == 0);
        QCOMPARE(static_cast<int>(std::count(csv.begin(), csv.end(), '\n')), curve->learned->count() + 1);
        curve->savePng->click();
        QVERIFY(QImage(QString::fromStdString(dir.File("curve.png"))).width() > 100);
        QVERIFY(asked.startsWith("Saved "));
        Shot(w, "held_out");
        Shot(*curve, "learning_curve");
        // The network kept is the run's best: the held-out figure is what it decides now.
        int right = 0;
        for (const auto& s : w.Project().Scenarios()->Scenarios()) right += s->m_bHeldOut && s->m_bLearned ? 1 : 0;
        QCOMPARE(right, last.best.heldOutCorrect);
        // The list never calls a held-out scenario learned.
        int shown = 0;
        for (int i = 0; i < test::ListRows(w); ++i) shown += test::ListCell(w, i, -1).startsWith("Held out: ") ? 1 : 0;
        QCOMPARE(shown, 9);
        // Fresh weights: the run's figures and why it stopped describe another network now.
        w.EraseKnowledge();
        QVERIFY(!w.Session().LastRun().valid);
        QCOMPARE(page.trainingFigure->text(), QString("Training: -"));
        QCOMPARE(page.heldOutFigure->text(), QString("Held out: -"));
        QVERIFY(page.stopFigure->text().isEmpty());
        page.holdOut->setValue(0);
    }

    void methodChoiceDisablesWinnerParameters() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        QVERIFY(w.TrainPage().up[3]->isEnabled());
        w.TrainPage().method->setCurrentIndex(1);
        w.SetTrainingMethod(TrainingMethod::Rprop);
        QCOMPARE(*store.ReadInt(kSettingsSection, kKeyTrainingMethod), 1);
        for (int i = 0; i < 4; ++i) QVERIFY(!w.TrainPage().up[i]->isEnabled());
        QVERIFY(!w.TrainPage().useMomentum->isEnabled());
        QVERIFY(w.TrainPage().errorCorrection->isEnabled());
        w.TrainPage().startStop->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.TrainingTimer().isActive(), 60000);
        QCOMPARE(w.Panel().learned->text(), QString("30"));  // winner learning stalls at 23 on this set
        // Back to the winner rule: its four parameters can be changed again.
        w.TrainPage().method->setCurrentIndex(0);
        w.SetTrainingMethod(TrainingMethod::Winner);
        for (int i : {0, 2, 3}) QVERIFY(w.TrainPage().up[i]->isEnabled() && w.TrainPage().down[i]->isEnabled());
        w.SetTrainingMethod(TrainingMethod::Rprop);
        // The choice is remembered for the next window.
        CVeltrinoDlg again(&store, &prompt);
        QCOMPARE(again.TrainPage().method->currentIndex(), 1);
        // Weight decay is Resilient Backprop's alone; both new settings are kept.
        QVERIFY(again.TrainPage().weightDecay->isEnabled());
        w.SetTrainingMethod(TrainingMethod::Winner);
        QVERIFY(!w.TrainPage().weightDecay->isEnabled() && w.TrainPage().classWeights->isEnabled());
        w.TrainPage().classWeights->setChecked(true);
        QCOMPARE(w.Session().Watch().classWeights, ClassWeights::Balanced);
    }

    // The wheel over a training setting the user is not editing scrolls the
    // Train page; it never changes the setting.
    void wheelScrollsTheTrainPageNotItsSettings() {
        test::Window t;
        auto& [store, prompt, files, w] = t;
        QVERIFY(w.OpenProjectFile(std::string(KESTRINE_EXAMPLES) + "/loan_decision.ksm"));
        w.resize(960, 500);
        w.ToolTabs().setCurrentIndex(1);  // the Train page
        w.SetTrainingMethod(TrainingMethod::Rprop);
        CdlgToolsPageTrain& page = w.TrainPage();
        page.weightDecay->setValue(1.0);
        QScrollBar* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);  // the column is shorter than its controls
        bar->setValue(bar->maximum() / 2);
        const int before = bar->value();
        for (QWidget* field : std::initializer_list<QWidget*>{page.weightDecay, page.patience, page.method}) {
            QVERIFY(!field->hasFocus());
            QWheelEvent down(QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(field, &down);
        }
        QCOMPARE(page.weightDecay->value(), 1.0);
        QCOMPARE(page.patience->value(), 0);
        QCOMPARE(page.method->currentIndex(), 1);
        QVERIFY(bar->value() > before);  // the page moved instead
    }
};

QTEST_MAIN(UiTest)
#include "ui_test.moc"
