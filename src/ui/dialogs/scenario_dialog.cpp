/*
 * Builds two dialogs. CdlgScenario reads one scenario and the project's model to show its name,
 * its input values ("-multi-" when several scenarios are selected) and a combo of outputs. It
 * writes nothing back: the edited name and target ID stay in m_name and m_iTargetID for the caller
 * after accept. CdlgSliderInput is a frameless pop-up whose slider maps positions to the input's
 * values through ValueAt and PositionOf, passing each move to the setter. It paints the value, the
 * name and an optional flip mark, and closes itself by a 100 ms timer once left idle, or restores
 * the opening value on Escape.
 */
#include "ui/dialogs/scenario_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "model/numeric.h"
#include "model/project.h"

namespace ks {

CdlgScenario::CdlgScenario(CProject& project, CScenario& scenario, int selectionCount, QWidget* parent)
    : QDialog(parent), m_iTargetID(scenario.m_iTargetID), m_name(scenario.m_name) {
    setWindowTitle("Scenario Properties");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "To modify this scenario, set each of the input values for the sensory receptors using the list box below, "
        "and then select the desired output.");
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    nameBox = new QLineEdit(QString::fromStdString(m_name));
    form->addRow("Scenario Name: (max 40 chars)", nameBox);
    countBox = new QLineEdit(QString::asprintf("%d", selectionCount));
    countBox->setReadOnly(true);
    form->addRow("Number of Scenarios Selected: ", countBox);
    layout->addLayout(form);
    layout->addWidget(new QLabel("Scenario Profile:"));
    profile = new QTreeWidget;
    profile->setAccessibleName("Scenario Profile");
    profile->setRootIsDecorated(false);
    QStringList headers{"Name"};
    // With no model there is only the Name column, and the target combo stays empty.
    CReceptorMgr* m = project.Model();
    if (m)
        for (CReceptor* s : m->Sensors())
            if (s->m_pVariable) headers << QString::fromStdString(s->m_pVariable->m_name);
    profile->setHeaderLabels(headers);
    for (int i = 0; i < headers.size(); ++i) profile->setColumnWidth(i, 80);
    auto* row = new QTreeWidgetItem(profile);
    row->setText(0, QString::fromStdString(scenario.m_name));
    int c = 1;
    for (const VARINFO& vi : scenario.m_inputs)
        row->setText(c++, selectionCount < 2 ? QString::asprintf("%0.2f", vi.value) : QString("-multi-"));
    profile->setMaximumHeight(70);
    layout->addWidget(profile);
    auto* group = new QGroupBox("Target Output");
    auto* groupLayout = new QVBoxLayout(group);
    auto* hint = new QLabel("Select from the drop-down list box the desired output for this scenario or selection of scenarios:");
    hint->setWordWrap(true);
    groupLayout->addWidget(hint);
    target = new QComboBox;
    // Offers only actions attached to an output, each carrying its receptor ID as item data, and
    // selects the one matching the stored target.
    if (m)
        for (CReceptor* a : m->Actions())
            if (a->m_bAttachedToOutput && a->m_pOutput) {
                target->addItem(QString::fromStdString(a->m_pOutput->m_name), a->m_ID);
                if (a->m_ID == m_iTargetID) target->setCurrentIndex(target->count() - 1);
            }
    // When the stored target matches no item, index −1 shows no output at all rather than the
    // first one.
    if (target->findData(m_iTargetID) < 0) target->setCurrentIndex(-1);
    groupLayout->addWidget(target);
    layout->addWidget(group);
    // Connected after filling, so the initial selection does not fire. An index of −1 leaves
    // m_iTargetID as opened.
    connect(target, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_iTargetID = target->itemData(index).toInt();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CdlgScenario::accept() {
    // The name is read from the box only on OK.
    m_name = nameBox->text().toStdString();
    QDialog::accept();
}

// ------------------------------------------------------------------- slider

CdlgSliderInput::CdlgSliderInput(const CVariable& input, Setter setValue, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Popup), m_input(input), m_openingValue(input.m_dValue),
      m_setValue(std::move(setValue)) {
    auto* layout = new QVBoxLayout(this);
    // The top 30 and bottom 24 pixels are left free for the value and name that paintEvent draws.
    layout->setContentsMargins(8, 30, 8, 24);
    slider = new QSlider(Qt::Horizontal);
    slider->setAccessibleName(QString::fromStdString(input.m_name));
    // A descriptor list moves over its items: 4 items give 0..3. A Ranged Double with a real range
    // uses 0..1000 steps. Anything else uses whole numbers from Trunc32 of its minimum to Trunc32
    // of its maximum.
    if (input.m_iType == kDescriptorList)
        slider->setRange(0, input.ItemCount() - 1);
    else if (Fine())
        slider->setRange(0, kFineSteps);
    else
        slider->setRange(Trunc32(input.m_dMin), Trunc32(input.m_dMax));
    slider->setValue(PositionOf(input.m_dValue));
    // A page step is a tenth of the range, at least 1: 100 positions on a fine slider.
    slider->setPageStep(std::max(1, (slider->maximum() - slider->minimum()) / 10));
    layout->addWidget(slider);
    setFixedSize(200, 90);
    // While dragging, the idle count is reset and the timer stopped, so the pop-up cannot close
    // under the pointer.
    connect(slider, &QSlider::sliderMoved, this, [this](int position) {
        m_idleTicks = 0;
        m_timer.stop();
        if (m_setValue) m_setValue(ValueAt(position), false);
        update();
    });
    // A click on the track, the arrow keys and the wheel move the value too;
    // each starts the wait before closing again.
    connect(slider, &QSlider::valueChanged, this, [this](int position) {
        if (slider->isSliderDown()) return;  // a drag: sliderMoved has it
        m_idleTicks = 0;
        // Other moves restart the 100 ms countdown from zero.
        m_timer.start(100);
        if (m_setValue) m_setValue(ValueAt(position), false);
        update();
    });
    connect(slider, &QSlider::sliderPressed, this, [this] {
        m_idleTicks = 0;
        m_timer.stop();  // held: never closes under the pointer
    });
    // After release the ticks come every 25 ms, so the idle close follows in about 22 × 25 = 550
    // ms.
    connect(slider, &QSlider::sliderReleased, this, [this] { m_timer.start(25); });
    slider->setFocus();
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTick(); });
    // Started at once, so a pop-up never touched still closes, after about 2.2 s.
    m_timer.start(100);
}

bool CdlgSliderInput::Fine() const { return m_input.m_iType == kRangedDouble && m_input.m_dMax > m_input.m_dMin; }

double CdlgSliderInput::ValueAt(int position) const {
    // A Ranged Double moves in fine steps across its range, ends included;
    // other inputs move by whole numbers, as their values are.
    if (!Fine()) return position;
    // The last position returns the maximum itself rather than an arithmetic result. Example: min
    // 0, max 10, position 250 gives 0 + 10 × 250 / 1000 = 2.5.
    if (position >= kFineSteps) return m_input.m_dMax;
    return m_input.m_dMin + (m_input.m_dMax - m_input.m_dMin) * position / kFineSteps;
}

int CdlgSliderInput::PositionOf(double value) const {
    if (!Fine()) return Trunc32(value);
    // The inverse of ValueAt, clamped to the track: 2.5 in 0..10 gives 250, and 12 would give
    // 1200, clamped to 1000.
    const double at = (value - m_input.m_dMin) / (m_input.m_dMax - m_input.m_dMin) * kFineSteps;
    return static_cast<int>(std::lround(std::clamp(at, 0.0, static_cast<double>(kFineSteps))));
}

void CdlgSliderInput::UpdateMark() {
    // flipMark is asked afresh on each call, as the flip point may have moved with the value.
    const std::optional<Mark> mark = flipMark ? flipMark() : std::nullopt;
    const QString said = mark ? "Alone it would change the decision to " + mark->text : QString();
    // The description and tooltip are set only when the text changes, so an unchanged mark is not
    // announced again on every tick.
    if (slider->accessibleDescription() != said) {
        slider->setAccessibleDescription(said);
        slider->setToolTip(said);
    }
    update();
}

void CdlgSliderInput::OnTick() {
    UpdateMark();  // a flip point worked out since the last move
    // Closes by itself a little while after it was last touched.
    if (m_idleTicks <= 20) {
        ++m_idleTicks;
        return;
    }
    m_timer.stop();
    // accept keeps whatever value the setter was last given.
    accept();
}

void CdlgSliderInput::reject() {
    m_timer.stop();
    // The setter is told it is restoring, so the caller can tell Escape from a move.
    if (m_setValue) m_setValue(m_openingValue, true);
    QDialog::reject();
}

void CdlgSliderInput::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    QPainter p(this);
    // The value goes in a 28-pixel band at the top; the name is drawn near the bottom edge.
    const QRect valueBand(0, 0, width(), 28), nameBand(0, height() - 20, width(), 28);
    p.fillRect(valueBand, QColor(240, 240, 240));
    QFont large("Arial");
    large.setPixelSize(28);
    large.setBold(true);
    p.setFont(large);
    p.setPen(QColor(0, 0, 128));
    p.drawText(valueBand, Qt::AlignCenter, QString::fromStdString(m_input.ValueText()));
    QFont small("Arial");
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(Qt::black);
    p.drawText(nameBand.adjusted(0, -8, 0, -8), Qt::AlignCenter, QString::fromStdString(m_input.m_name));
    // The flip point: a red mark on the track where the decision would change.
    const std::optional<Mark> mark = flipMark ? flipMark() : std::nullopt;
    // No mark is drawn without a flip point, or when the slider has no range to divide by.
    if (!mark || slider->maximum() <= slider->minimum()) return;
    // The flip value's share of the track: in a 0..1000 slider, a value at position 250 gives
    // 0.25.
    const double share = static_cast<double>(PositionOf(mark->value) - slider->minimum()) / (slider->maximum() - slider->minimum());
    const QRect track = slider->geometry();
    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    // Half a handle is left at each end, where the handle's centre stops. Example: track width 184
    // and handle 20 give 164 usable pixels, and share 0.25 puts the mark 10 + 41 pixels in.
    const int x = track.left() + handle / 2 + static_cast<int>(std::lround(share * (track.width() - handle)));
    p.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 2));
    p.drawLine(x, track.top() - 4, x, track.top() + 2);
    p.drawLine(x, track.bottom() - 2, x, track.bottom() + 4);
}

}  // namespace ks
