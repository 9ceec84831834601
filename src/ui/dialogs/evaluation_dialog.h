#pragma once
// How well the network decides a set of cases: the accuracy, the confusion
// matrix with output names (cells shaded by count) and each output's
// precision, recall and F1; and, on request, which inputs matter: the
// accuracy lost when one input's values are shuffled among the cases.
#include <QDialog>
#include <functional>

#include "files/explain.h"
#include "training/evaluation_report.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ks {

class CdlgEvaluation : public QDialog {
    Q_OBJECT
public:
    // `sets` names the case sets the user can choose between (may be one);
    // `evaluate` gives the report of set i and a line about it.
    // `importance` (optional) works out the inputs' importance over set i,
    // whose inputs `inputNames` names.
    CdlgEvaluation(const QString& title, const QStringList& sets,
                   std::function<EvaluationReport(int set, QString& note)> evaluate, QWidget* parent = nullptr,
                   std::function<Importance(int set)> importance = {}, const QStringList& inputNames = {});
    void ShowSet(int set);
    void ShowImportance();

    QComboBox* caseSet;
    QLabel* summary;
    QTableWidget* confusion;
    QTableWidget* figures;
    QPushButton* importanceButton = nullptr;
    QLabel* importanceCaption = nullptr;
    QWidget* importanceChart = nullptr;  // a bar per input, with its spread; its text for screen readers

private:
    std::function<EvaluationReport(int, QString&)> m_evaluate;
    std::function<Importance(int)> m_importance;
    QStringList m_inputNames;
};

}  // namespace ks
