#include <gtest/gtest.h>

#include <cmath>

#include "files/project_file.h"
#include "model/project.h"
#include "support/network_fixture.h"
#include "support/temp_dir.h"

namespace ks {
namespace {

TEST(ScenarioValues, GrowsAndShrinksKeepingEveryRecord) {
    CScenarioValues v;
    for (int n = 0; n < 70; ++n) v.push_back({n, 0, 100 + n, -n * 1.0, n * 2.0, n * 0.5});
    ASSERT_EQ(v.size(), 70u);
    for (int n = 0; n < 70; ++n) {
        const VARINFO r = v[static_cast<std::size_t>(n)];
        EXPECT_EQ(r.receptorID, n);
        EXPECT_EQ(r.variableID, 100 + n);
        EXPECT_EQ(r.maximum, n * 2.0);
        EXPECT_EQ(r.value, n * 0.5);
    }
    v.EraseIf([](const VARINFO& r) { return r.receptorID % 3 != 0; });
    ASSERT_EQ(v.size(), 24u);
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_EQ(v[k].value, static_cast<double>(k) * 1.5);
    v.push_back({7, 0, 7, 0.0, 1.0, 9.0});  // room again after shrinking
    EXPECT_EQ(v.back().value, 9.0);
    EXPECT_EQ(v[23].value, 34.5);
    // Given all at once, then grown one by one.
    std::vector<VARINFO> records;
    for (int n = 0; n < 5; ++n) records.push_back({n, 0, n, 0.0, 1.0, n + 0.25});
    v.Assign(records);
    for (int n = 5; n < 40; ++n) v.push_back({n, 0, n, 0.0, 1.0, n + 0.25});
    ASSERT_EQ(v.size(), 40u);
    for (std::size_t k = 0; k < v.size(); ++k) EXPECT_EQ(v[k].value, static_cast<double>(k) + 0.25);
}

TEST(ScenarioValues, AlikeScenariosShareAndStayTheirOwn) {
    CScenarioValues a, b, c;
    a.push_back({1, 0, 11, 0.0, 10.0, 3.0});
    b.push_back({1, 0, 11, 0.0, 10.0, 4.0});
    c.push_back({1, 0, 11, -0.0, 10.0, 4.0});  // equal as numbers, not as bytes
    b.ShareSlotsWith(a);
    c.ShareSlotsWith(a);
    EXPECT_TRUE(b.SharesSlotsWith(a));
    EXPECT_FALSE(c.SharesSlotsWith(a));
    EXPECT_TRUE(std::signbit(c[0].minimum));
    b.SetValue(0, 5.0);
    EXPECT_EQ(a[0].value, 3.0);
    // Changing what one of them feeds leaves the other as it was.
    b.push_back({2, 0, 12, 0.0, 1.0, 1.0});
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 2u);
    CScenarioValues copy = b;
    copy.SetValue(0, 8.0);
    EXPECT_EQ(b[0].value, 5.0);
}

// A project's scenarios share one copy through loading, adding and removing
// an input, and write the bytes they were read from.
TEST(ScenarioValues, ProjectScenariosShareThroughEditsAndFiles) {
    CProject p;
    test::BuildThreeClassProject(p);
    CScenarioMgr& sm = *p.Scenarios();
    // One scenario stored with a range of its own (the input's range then).
    sm.Scenarios()[7]->m_inputs.EraseIf([](const VARINFO&) { return true; });
    for (const auto& v : p.m_inputs.m_items)
        sm.Scenarios()[7]->m_inputs.push_back({v->m_iAttachedReceptorID, 0, v->m_ID, -0.0, v->m_dMax, 1.0});
    auto sharing = [](const CScenarioMgr& m) {
        std::size_t alike = 0;
        const auto& list = m.Scenarios();
        for (std::size_t i = 1; i < list.size(); ++i) alike += list[i]->m_inputs.SharesSlotsWith(list[i - 1]->m_inputs);
        return alike;
    };
    test::TempDir dir;
    const std::string path = dir.File("shared.ksm");
    ASSERT_TRUE(SaveProjectFile(path, p).ok);
    CProject q;
    ASSERT_TRUE(LoadProjectFile(path, q).ok);
    EXPECT_EQ(sharing(*q.Scenarios()), 57u);  // all but the two pairs around scenario 7
    // Each reads back the range it was stored with, to the bit.
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_EQ(std::signbit(q.Scenarios()->Scenarios()[i]->m_inputs[0].minimum), i == 7) << i;

    q.Scenarios()->AddInputValues({999, 0, 99, 0.0, 1.0, 0.5});
    EXPECT_EQ(sharing(*q.Scenarios()), 57u);
    q.Scenarios()->RemoveInputValues(q.m_inputs.m_items[1].get());
    EXPECT_EQ(sharing(*q.Scenarios()), 57u);
    const CScenario& s = *q.Scenarios()->Scenarios()[3];
    ASSERT_EQ(s.m_inputs.size(), 3u);
    EXPECT_EQ(s.m_inputs[1].variableID, q.m_inputs.m_items[2]->m_ID);
    EXPECT_EQ(s.m_inputs[1].value, static_cast<double>((3 * 7) % 10));
    EXPECT_EQ(s.m_inputs[2].value, 0.5);
}

}  // namespace
}  // namespace ks
