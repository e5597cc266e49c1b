#pragma once

#include "webview/windows/WebView2Interfaces.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <utility>

namespace web::webview2
{

/** Holds one reference to a COM object and gives it back when it goes. */
template <typename Interface> class ComRef
{
public:
    ComRef() = default;
    ComRef (const ComRef& other)
        : object (other.object)
    {
        if (object != nullptr)
            object->AddRef();
    }
    ComRef (ComRef&& other) noexcept
        : object (std::exchange (other.object, nullptr))
    {
    }
    ComRef& operator= (ComRef other) noexcept
    {
        std::swap (object, other.object);
        return *this;
    }
    ~ComRef() { reset(); }

    /** Takes one more reference to an object someone else holds (an argument of a call). */
    static ComRef share (Interface* borrowed)
    {
        ComRef ref;
        ref.object = borrowed;
        if (borrowed != nullptr)
            borrowed->AddRef();
        return ref;
    }

    void reset()
    {
        if (auto* old = std::exchange (object, nullptr))
            old->Release();
    }

    /** Where a call returns a new reference ("out" parameters). */
    Interface** put()
    {
        reset();
        return &object;
    }

    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    Interface* object = nullptr;
};

/** Text a WebView2 call returned in memory the caller frees (CoTaskMemFree). */
inline juce::String takeText (LPWSTR text)
{
    if (text == nullptr)
        return {};

    juce::String result (text);
    CoTaskMemFree (text);
    return result;
}

/** A completed or event handler that calls a function. Reference counted as COM wants; the
    browser keeps no pointer to it after handing it over.
*/
template <typename HandlerInterface> class Callback;

template <const GUID& Id, typename... Args> class Callback<Handler<Id, Args...>> final : public Handler<Id, Args...>
{
public:
    using Function = std::function<void (Args...)>;

    /** A new handler with one reference, which the ComRef returned holds. */
    static ComRef<Handler<Id, Args...>> make (Function function)
    {
        ComRef<Handler<Id, Args...>> ref;
        *ref.put() = new Callback (std::move (function));
        return ref;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface (REFIID riid, void** result) override
    {
        if (result == nullptr)
            return E_POINTER;

        if (IsEqualGUID (riid, Id) || IsEqualGUID (riid, IID_IUnknown))
        {
            AddRef();
            *result = this;
            return S_OK;
        }

        *result = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

    HRESULT STDMETHODCALLTYPE Invoke (Args... args) override
    {
        function (args...);
        return S_OK;
    }

private:
    explicit Callback (Function functionToCall)
        : function (std::move (functionToCall))
    {
    }

    Function function;
    std::atomic<ULONG> references {1};
};

template <typename HandlerInterface>
ComRef<HandlerInterface> makeCallback (typename Callback<HandlerInterface>::Function function)
{
    return Callback<HandlerInterface>::make (std::move (function));
}

} // namespace web::webview2
