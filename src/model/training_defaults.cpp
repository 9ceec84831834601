/*
 * Moves the training values between three places: the per-user settings store, the project's
 * stored defaults, and the project's network and scenario manager. The store holds integers, so
 * learn rate and momentum go in as thousandths. TrainingParameters is the one set that
 * ReadParameters fills from a project and ApplyParameters writes back.
 */
#include "model/training_defaults.h"

#include "model/numeric.h"
#include "model/project.h"
#include "model/prompt.h"
#include "model/receptor_mgr.h"
#include "model/scenario_mgr.h"

namespace ks {

TrainingDefaults ReadTrainingDefaults(ISettingsStore* store) {
    TrainingDefaults d;
    if (!store) return d;
    // Traces each read; value_or(0) serves only the trace, and an absent key still returns an
    // empty value so the default stays.
    auto read = [&](const char* key) {
        auto v = store->ReadInt(kSettingsSection, key);
        Trace("Got %s value from registry: %d", key, v.value_or(0));
        return v;
    };
    // Stored as thousandths: 250 is read as 250 / 1000.0 before ToSingle.
    if (auto v = read(kKeyLearnRate)) d.learnRate = ToSingle(*v / 1000.0);
    if (auto v = read(kKeyMomentum)) d.momentum = ToSingle(*v / 1000.0);
    if (auto v = read(kKeyResetMax)) d.resetLimit = *v;
    if (auto v = read(kKeyBatchSize)) d.batchSize = *v;
    return d;
}

TrainingParameters ReadParameters(const CProject& project) {
    // Patience stays 0; without a model or scenario manager, the values they would give keep their
    // built-in defaults.
    TrainingParameters t;
    t.method = project.m_trainingMethod;
    t.threads = project.m_trainingThreads;
    t.weightDecay = project.m_weightDecay;
    t.classWeights = project.m_classWeights;
    if (const CReceptorMgr* m = project.Model()) {
        t.learnRate = m->m_dLearnRate;
        t.momentum = m->m_dMomentum;
        t.resetLimit = m->m_iResetLimit;
        t.useMomentum = m->m_bUseMomentum;
        t.errorCorrection = m->m_bErrorCorrection;
    }
    if (const CScenarioMgr* sm = project.Scenarios()) t.batchSize = sm->m_iBatchSize;
    return t;
}

void ApplyParameters(CProject& project, const TrainingParameters& t) {
    project.m_trainingMethod = t.method;
    project.m_trainingThreads = t.threads;
    project.m_weightDecay = t.weightDecay;
    project.m_classWeights = t.classWeights;
    if (CReceptorMgr* m = project.Model()) {
        m->SetLearnRate(t.learnRate);
        m->m_dMomentum = t.momentum;
        m->m_iResetLimit = t.resetLimit;
        m->m_bUseMomentum = t.useMomentum;
        m->m_bErrorCorrection = t.errorCorrection;
    }
    if (CScenarioMgr* sm = project.Scenarios()) sm->m_iBatchSize = t.batchSize;
}

void ReadTrainingDefaults(CProject& project, ISettingsStore* store) { project.m_defaults = ReadTrainingDefaults(store); }

void StoreTrainingDefaults(CProject& project, ISettingsStore* store, double learnRate, double momentum,
                           std::int32_t batchSize, std::int32_t resetLimit) {
    // The project keeps the values even with no store, and they are set before
    // ApplyTrainingDefaults runs so it sees them.
    project.m_defaults = {learnRate, momentum, batchSize, resetLimit};
    if (store) {
        // 0.25 × 1000 gives 250.0, which Trunc32 turns into the stored integer.
        store->WriteInt(kSettingsSection, kKeyLearnRate, Trunc32(learnRate * 1000.0));
        store->WriteInt(kSettingsSection, kKeyMomentum, Trunc32(momentum * 1000.0));
        store->WriteInt(kSettingsSection, kKeyResetMax, resetLimit);
        store->WriteInt(kSettingsSection, kKeyBatchSize, batchSize);
    }
    project.ApplyTrainingDefaults();
}

}  // namespace ks
