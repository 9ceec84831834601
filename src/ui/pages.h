#pragma once
// The Build, Train and Simulate pages of the tools area and the lower-left
// status panel.
#include <QWidget>
#include <array>

#include "model/training_defaults.h"

class QAction;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QDoubleSpinBox;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace ks {

class CWhyPanel;

// Names a field after the label before it (buddy and accessible name).
void NameAfter(class QLabel* label, QWidget* field);

class CSession;

class cdlgToolsPage : public QWidget {
    Q_OBJECT
public:
    explicit cdlgToolsPage(CSession& session);
    void UpdateBuildPage();

signals:
    // What the window does with its dialogs and its view.
    void newInputRequested();
    void deleteInputsRequested();
    void newOutputRequested();
    void deleteOutputsRequested();
    void alignRequested();
    void exportRequested();

public:

    QPushButton *newInput, *deleteInput, *newOutput, *deleteOutput, *addProcessor, *lessProcessors, *processorBias,
        *actionBias, *removeBias, *alignAll, *createRuntime;
    // The page's commands, shared with the window's menus and shortcuts: the
    // buttons trigger them and follow their enabled state.
    struct Commands {
        QAction *newInput, *deleteInputs, *newOutput, *deleteOutputs, *addProcessor, *lessProcessors, *processorBias,
            *actionBias, *removeBias;
        std::array<QAction*, 9> All() const {
            return {newInput, deleteInputs, newOutput, deleteOutputs, addProcessor, lessProcessors, processorBias,
                    actionBias, removeBias};
        }
    } commands{};
    QCheckBox* modelView;

private:
    CSession& m_session;
};

class CdlgToolsPageTrain : public QWidget {
    Q_OBJECT
public:
    explicit CdlgToolsPageTrain(CSession& session);
    void UpdateTrainPage();
    void ShowTrainingValues();
    // A spin button's change: -1 for the up arrow, +1 for the down arrow.
    void Spin(TrainingValue which, SpinArrow arrow);
    void BuildTrainingBox(QVBoxLayout* outer);
    void BuildTestingBox(QVBoxLayout* outer);
    void ConnectControls();

    QPushButton *startStop, *erase, *createScenarios, *addScenario, *editScenario, *deleteSelected, *deleteAll;
    QAction* eraseCommand;  // shared with the Training menu
    QLineEdit* values[4];  // learn rate, momentum, batch size, reset limit
    QToolButton* up[4];
    QToolButton* down[4];
    QCheckBox *useMomentum, *errorCorrection;
    QComboBox* method;  // "Winner Learning" or "Resilient Backprop"
    // How good is it: the held-out part and the plateau stop (per user), the figures.
    QSpinBox *holdOut, *holdOutSeed, *patience, *threads, *maxCycles, *maxSeconds;
    QDoubleSpinBox* weightDecay;  // resilient back-propagation's L2 penalty
    QCheckBox* classWeights;      // balanced class weights
    QLabel *trainingFigure, *heldOutFigure, *stopFigure;
    QPushButton* curve;
    // The figures of the run under way (from its snapshot) or of the last one.
    void ShowFigures(const struct TrainingSnapshot* running);

signals:
    void curveRequested();
    void startStopRequested();
    void eraseRequested();
    void addScenarioRequested();
    void editScenarioRequested();

private:
    CSession& m_session;
};

class CdlgToolsPageSimulate : public QWidget {
    Q_OBJECT
public:
    explicit CdlgToolsPageSimulate(CSession& session);
    void UpdateSimulatePage();
    QPushButton *start, *stop, *step, *reset;
    CWhyPanel* why;  // why the network decides the inputs as they stand
    QAction *startCommand, *stopCommand, *stepCommand;  // shared with the Simulation menu

signals:
    void startRequested();
    void stopRequested();
    void stepRequested();
    void resetRequested();

private:
    CSession& m_session;
};

class CdlgPanelLowerLeft : public QWidget {
    Q_OBJECT
public:
    CdlgPanelLowerLeft();
    // Sets a field's text, in a smaller font when the usual one would not
    // show it whole (a field scrolled to its end would show 100000 as 00000).
    void Show(QLineEdit* field, const QString& text);
    QLineEdit *inputs, *outputs, *scenarios, *learned, *time;
    QProgressBar* knowledge;
    QPushButton* logo;

signals:
    // The logo opens its help page.
    void helpRequested(const QString& topic);
};

}  // namespace ks
