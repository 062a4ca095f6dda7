#pragma once

#include <windows.h>

#include <unknwn.h>

namespace zelk::test {

// Fake COM objects alive right now: back to its value at the start of a test
// when every path released everything it took.
inline int& liveFakeComObjects() {
    static int count = 0;
    return count;
}

// IUnknown for a test's fake. Base is the interface the fake implements (or
// a stub class that implements it); QueryInterface answers IUnknown and each
// of Answers with Base, anything else through other(). The object starts
// with one reference, owned by whoever created it, and is deleted with the
// last one unless the fake's lastReleased says otherwise.
template <typename Base, typename... Answers>
class FakeCom : public Base {
public:
    FakeCom() { ++liveFakeComObjects(); }
    virtual ~FakeCom() { --liveFakeComObjects(); }
    FakeCom(const FakeCom&) = delete;
    FakeCom& operator=(const FakeCom&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        IUnknown* answer = nullptr;
        if (iid == __uuidof(IUnknown) || ((iid == __uuidof(Answers)) || ...)) {
            answer = static_cast<Base*>(this);
        } else {
            answer = other(iid);
        }
        if (!answer) {
            return E_NOINTERFACE;
        }
        answer->AddRef();
        *out = answer;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            lastReleased();
        }
        return left;
    }

    ULONG references() const { return references_; }

protected:
    // A fake that lives in the test itself starts without a reference.
    explicit FakeCom(ULONG references) : references_(references) { ++liveFakeComObjects(); }

    // Another interface the object answers for; null: none.
    virtual IUnknown* other(REFIID) { return nullptr; }
    // The last reference went.
    virtual void lastReleased() { delete this; }

private:
    ULONG references_ = 1;
};

}  // namespace zelk::test
