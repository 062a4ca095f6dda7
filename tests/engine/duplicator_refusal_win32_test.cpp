/*
 * Checks that createDuplicator reports which step stopped it and with what HRESULT, by running it
 * against a fake DXGI. Each case starts from a setup that succeeds when left alone, one adapter
 * with one 64 by 32 output, and its arrange callback breaks one thing in the fake or in the entry
 * table. The parameterised test compares the reported step and result with the expected pair, and
 * a separate test covers the unbroken setup.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "engine/capture/capture_dxgi_win32.h"
#include "tests/support/dxgi_fakes_win32.h"

namespace zelk {
namespace {

using test::FakeDxgi;
using test::FakeDxgiScope;

constexpr RECT kMonitorRect{0, 0, 64, 32};
const Rect kMonitor{0, 0, 64, 32};

// The step and result code that kept duplication away, as the self-test
// reports them.
struct RefusalReason {
    const char* name;
    // A plain function pointer, so the lambdas in the case list must not capture; all they may
    // change comes in through the two arguments.
    void (*arrange)(FakeDxgi&, DxgiEntryPoints&);
    const wchar_t* step;
    HRESULT result;
};

class DuplicatorRefusalTest : public ::testing::TestWithParam<RefusalReason> {
protected:
    void SetUp() override { fake.adapters = {{{kMonitorRect}}}; }
    FakeDxgi fake;
    // Must stay declared after fake, so that it is built from a live object and destroyed before
    // it.
    FakeDxgiScope scope{fake};
};

TEST_P(DuplicatorRefusalTest, NamesTheStepAndItsResult) {
    DxgiEntryPoints entry = test::fakeDxgiEntryPoints();
    GetParam().arrange(fake, entry);
    DuplicatorRefusal why;
    EXPECT_FALSE(createDuplicator(entry, kMonitor, &why)) << GetParam().name;
    EXPECT_EQ(std::wstring(why.step), GetParam().step) << GetParam().name;
    EXPECT_EQ(why.result, GetParam().result) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicatorRefusalTest,
    ::testing::Values(
        RefusalReason{"no dxgi.dll",
                      [](FakeDxgi&, DxgiEntryPoints& e) { e.createFactory = nullptr; },
                      L"dxgi.dll/d3d11.dll", E_NOINTERFACE},
        RefusalReason{"no factory", [](FakeDxgi& f, DxgiEntryPoints&) { f.factoryResult = E_FAIL; },
                      L"CreateDXGIFactory1", E_FAIL},
        RefusalReason{"rectangle one pixel off",
                      [](FakeDxgi& f, DxgiEntryPoints&) {
                          // One row short (31, not 32), so no output equals kMonitor. S_FALSE is a
                          // success code: the search found no match, but no call failed.
                          f.adapters = {{{{0, 0, 64, 31}}}};
                      },
                      L"EnumOutputs", S_FALSE},
        RefusalReason{"rotated monitor",
                      [](FakeDxgi& f, DxgiEntryPoints&) {
                          f.adapters = {{{kMonitorRect, TRUE, DXGI_MODE_ROTATION_ROTATE90}}};
                      },
                      L"EnumOutputs", S_FALSE},
        RefusalReason{"no device", [](FakeDxgi& f, DxgiEntryPoints&) { f.deviceResult = E_FAIL; },
                      L"D3D11CreateDevice", E_FAIL},
        RefusalReason{"Wine", [](FakeDxgi& f, DxgiEntryPoints&) { f.duplicateResult = E_NOTIMPL; },
                      L"DuplicateOutput", E_NOTIMPL},
        RefusalReason{"taken by another program",
                      [](FakeDxgi& f, DxgiEntryPoints&) {
                          f.duplicateResult = DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
                      },
                      L"DuplicateOutput", DXGI_ERROR_NOT_CURRENTLY_AVAILABLE}));

TEST(DuplicatorRefusal, ASuccessLeavesTheReasonEmpty) {
    FakeDxgi fake;
    fake.adapters = {{{kMonitorRect}}};
    FakeDxgiScope scope{fake};
    DuplicatorRefusal why;
    EXPECT_TRUE(createDuplicator(test::fakeDxgiEntryPoints(), kMonitor, &why));
    EXPECT_EQ(why.result, S_OK);
}

}  // namespace
}  // namespace zelk
