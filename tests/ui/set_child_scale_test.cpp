/*
 * Checks a component that sets the local scale of the transforms below it to the inverse of the
 * fill scale of the UIRatioScale on the same object. Lay builds a small tree with a known starting
 * scale, a test adds the components, and one frame starts them. They start in the order they were
 * added, which decides the scale the root ends with. The remaining tests cover a fill scale of
 * one, a fill scale of zero and an absent UIRatioScale.
 */
#include "ui/set_child_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "tests/ui/adaptation_fixture.h"
#include "ui/ui_ratio_scale.h"

namespace {

using engine::RectTransform;
using Tessel::SetChildScale;
using Tessel::UIRatioScale;

// Canvas / Panel / Group / Root, and below Root: a / b, sacle / c, dian5_1, hidden (inactive).
class ChildScale : public tessel_test::AdaptationTest {
  protected:
    // Must come first in a test, since it sets the pointers below.
    void Lay(int width, int height) {
        RectTransform& canvas = MakeCanvas(width, height);
        m_root = &MakeRect("Root", MakeRect("Group", MakeRect("Panel", canvas)));
        m_a = &MakeRect("a", *m_root);
        m_b = &MakeRect("b", *m_a);
        m_sacle = &MakeRect("sacle", *m_root);
        m_c = &MakeRect("c", *m_sacle);
        m_dian = &MakeRect("dian5_1", *m_root);
        m_hidden = &MakeRect("hidden", *m_root);
        m_hidden->GetGameObject().SetActive(false);
        // Starting at 0.5 tells the outcomes apart: 0.9 means the scale was replaced, 0.45 would
        // mean it was multiplied, and 0.5 means it was left alone.
        for (RectTransform* rect : {m_root, m_a, m_b, m_sacle, m_c, m_dian, m_hidden}) {
            rect->SetLocalScale({0.5f, 0.5f, 0.5f});
        }
    }

    RectTransform* m_root = nullptr;
    RectTransform* m_a = nullptr;
    RectTransform* m_b = nullptr;
    RectTransform* m_sacle = nullptr;
    RectTransform* m_c = nullptr;
    RectTransform* m_dian = nullptr;
    RectTransform* m_hidden = nullptr;
};

TEST_F(ChildScale, CancelsTheFillScaleBelowExceptOnTheMarkedParts) {
    Lay(1200, 1920);
    // Started after the ratio, as the components are listed on a layout's object.
    auto* ratio = m_root->GetGameObject().AddComponent<UIRatioScale>();
    auto* child = m_root->GetGameObject().AddComponent<SetChildScale>();
    Step();
    const float wide = 1200.0f / 1080;
    EXPECT_EQ(child->uiScale.Get(), ratio);
    // The fill scale is 1200 / 1080 = 1.111, and its inverse is 0.9.
    EXPECT_NEAR(child->scale, 0.9f, 1e-6);
    // The object itself is among the transforms found, so it ends at the cancelling factor too.
    ExpectScale(*m_root, 0.9f, 0.9f, 0.9f, "root");
    ExpectScale(*m_a, 0.9f, 0.9f, 0.9f, "a");
    ExpectScale(*m_b, 0.9f, 0.9f, 0.9f, "b");
    ExpectScale(*m_c, 0.9f, 0.9f, 0.9f, "c, below a marked part");
    ExpectScale(*m_sacle, 0.5f, 0.5f, 0.5f, "sacle keeps its scale");
    ExpectScale(*m_dian, 0.5f, 0.5f, 0.5f, "dian5_1 keeps its scale");
    ExpectScale(*m_hidden, 0.5f, 0.5f, 0.5f, "inactive objects are not found");
    // Nested objects each take the factor: effective scales multiply.
    EXPECT_NEAR(m_b->LossyScale().x / m_a->LossyScale().x, 0.9f, 1e-5);

    std::vector<engine::Transform*> found;
    for (const auto& ref : child->tasList) {
        found.push_back(ref.Get());
    }
    // The list is in depth-first order with parents before children. It includes the marked parts,
    // which are passed over only when scales are set, and leaves out the inactive object.
    std::vector<engine::Transform*> expected{m_root, m_a, m_b, m_sacle, m_c, m_dian};
    EXPECT_EQ(found, expected);
    EXPECT_NEAR(ratio->GetFillScale() * child->scale, 1.0f, 1e-6) << wide;
}

TEST_F(ChildScale, StartedBeforeTheRatioTheChildrenCancelTheEnlargement) {
    Lay(1200, 1920);
    // Added first, so it needs the fill scale before the ratio component has started.
    m_root->GetGameObject().AddComponent<SetChildScale>();
    m_root->GetGameObject().AddComponent<UIRatioScale>();
    Step();
    const float wide = 1200.0f / 1080;
    ExpectScale(*m_root, wide, wide, wide, "root, scaled last by the ratio");
    // The root's 1.111 times the child's 0.9 gives 1 relative to the root's parent.
    EXPECT_NEAR(m_a->LossyScale().x / m_root->Parent()->LossyScale().x, 1.0f, 1e-5);
    // A marked part gets no cancelling, so the enlargement reaches it: 1.111 * 0.5 = 0.556.
    EXPECT_NEAR(m_sacle->LossyScale().x / m_root->Parent()->LossyScale().x, wide * 0.5f, 1e-5);
}

TEST_F(ChildScale, OnAReferenceShapedCanvasEverythingFoundGetsOne) {
    Lay(1080, 1920);
    m_root->GetGameObject().AddComponent<UIRatioScale>();
    auto* child = m_root->GetGameObject().AddComponent<SetChildScale>();
    Step();
    EXPECT_EQ(child->scale, 1.0f);
    ExpectScale(*m_a, 1, 1, 1, "a");
    ExpectScale(*m_root, 1, 1, 1, "root");
    // Still 0.5 where its neighbours became 1, so marked parts are skipped at a factor of one as
    // well.
    ExpectScale(*m_sacle, 0.5f, 0.5f, 0.5f, "sacle");
}

TEST_F(ChildScale, ACanvasWithoutWidthCancelsNothing) {
    // Width-to-height alone on a canvas of no width would be a fill of 0: the factor stays 1
    // rather than infinite.
    Lay(0, 2340);
    m_scaler->SetScaleMode(engine::CanvasScaleMode::ConstantPixelSize);
    auto* ratio = m_root->GetGameObject().AddComponent<UIRatioScale>();
    // Leaves the width ratio alone to decide the fill: 0 / 1080 = 0, whose inverse would be
    // infinite.
    ratio->adaptHeightToWidth = false;
    EXPECT_EQ(ratio->GetFillScale(), 0.0f);
    auto* child = m_root->GetGameObject().AddComponent<SetChildScale>();
    Step();
    EXPECT_EQ(child->scale, 1.0f);
    ExpectScale(*m_a, 1, 1, 1, "a");
}

TEST_F(ChildScale, WithoutAUIRatioScaleItIsAnErrorAndNothingChanges) {
    Lay(1200, 1920);
    auto* child = m_root->GetGameObject().AddComponent<SetChildScale>();
    // Capturing starts before the frame, because the component looks for the ratio when it starts
    // and not when it is added.
    engine::LogCapture log;
    Step();
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "has no UIRatioScale"));
    // The error comes before the search for transforms, so nothing is listed or scaled.
    EXPECT_TRUE(child->tasList.empty());
    ExpectScale(*m_a, 0.5f, 0.5f, 0.5f, "a");
}

}  // namespace
