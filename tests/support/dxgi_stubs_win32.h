/*
 * Supplies do-nothing bodies for two families of COM interfaces, DXGI objects and Direct3D 11
 * objects, as templates that mirror the inheritance of the real interfaces. Each template passes
 * its Interface parameter down to its base, and the root of the chain derives from that interface,
 * so a fake inherits along one line with a single IUnknown. A call that a fake does not override
 * ends here: HRESULT methods fail, void methods return silently, and output parameters are not
 * written in either case. No state is kept, so the order of calls does not matter.
 */
#pragma once

// Stub implementations of every method of the DXGI and Direct3D 11 interfaces
// the capture calls, written out from the mingw-w64 headers: each returns
// E_NOTIMPL (or a zero value) so that a fake only overrides what it needs.
// IUnknown stays abstract; ComFake in dxgi_fakes_win32.h implements it.

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>

namespace zelk::test {

// Root of the DXGI chain. StubDXGIOutput1<> passes IDXGIOutput1 through StubDXGIOutput to this
// class, which then derives from IDXGIOutput1 itself; deriving from IDXGIObject at each level
// instead would give a fake several copies of the base interface.
template <typename Interface = IDXGIObject>
class StubDXGIObject : public Interface {
public:
    // Nothing is stored, so attaching a debug name or a tag to a fake fails.
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT data_size,
                                             const void* data) override {
        return E_NOTIMPL;
    }
    // No reference is taken on object, so the caller has nothing to undo.
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid,
                                                      const IUnknown* object) override {
        return E_NOTIMPL;
    }
    // Not even data_size is written, so a first call that asks for the needed size learns nothing.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* data_size, void* data) override {
        return E_NOTIMPL;
    }
    // Leaves parent unwritten: there is no way up from an output to its adapter or from an adapter
    // to its factory. The fakes can only be walked downwards, from the factory.
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override { return E_NOTIMPL; }
};

// A level of its own because IDXGIResource derives from IDXGIDeviceSubObject, while adapters,
// outputs, factories and duplications derive from IDXGIObject directly.
template <typename Interface = IDXGIDeviceSubObject>
class StubDXGIDeviceSubObject : public StubDXGIObject<Interface> {
public:
    // Reports failure through its HRESULT, unlike the Direct3D 11 method of the same name below,
    // which returns void.
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override { return E_NOTIMPL; }
};

// FakeFrameResource overrides none of these methods; it is useful only for the texture that its
// QueryInterface leads to.
template <typename Interface = IDXGIResource>
class StubDXGIResource : public StubDXGIDeviceSubObject<Interface> {
public:
    // Fails without a handle, so a frame cannot be shared with another device by this route.
    HRESULT STDMETHODCALLTYPE GetSharedHandle(HANDLE* pSharedHandle) override { return E_NOTIMPL; }
    // The usage flags stay unwritten; a caller must look at the result before reading them.
    HRESULT STDMETHODCALLTYPE GetUsage(DXGI_USAGE* pUsage) override { return E_NOTIMPL; }
    // Returns an HRESULT here, whereas the Direct3D 11 resource method of the same name returns
    // void.
    HRESULT STDMETHODCALLTYPE SetEvictionPriority(UINT EvictionPriority) override {
        return E_NOTIMPL;
    }
    // Fails and writes no priority, while the Direct3D 11 counterpart returns 0 directly.
    HRESULT STDMETHODCALLTYPE GetEvictionPriority(UINT* pEvictionPriority) override {
        return E_NOTIMPL;
    }
};

// Holds the methods of the base adapter interface; FakeAdapter gets them through StubDXGIAdapter1.
template <typename Interface = IDXGIAdapter>
class StubDXGIAdapter : public StubDXGIObject<Interface> {
public:
    // FakeAdapter replaces this. The stub's E_NOTIMPL is not DXGI_ERROR_NOT_FOUND, so a loop that
    // stops only at the end-of-list code would not stop on it.
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output_idx, IDXGIOutput** output) override {
        return E_NOTIMPL;
    }
    // FakeAdapter leaves this as it is, so the adapter's name, vendor and memory sizes are not
    // available from the fakes.
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override { return E_NOTIMPL; }
    // The driver version is not written, so no driver check can succeed against a fake adapter.
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID guid,
                                                    LARGE_INTEGER* umd_version) override {
        return E_NOTIMPL;
    }
};

// Adds the one method that IDXGIAdapter1 has beyond IDXGIAdapter.
template <typename Interface = IDXGIAdapter1>
class StubDXGIAdapter1 : public StubDXGIAdapter<Interface> {
public:
    // Also not overridden by FakeAdapter: code that skips software adapters by their Flags needs
    // an override that fills the description.
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* pDesc) override { return E_NOTIMPL; }
};

// FakeOutput overrides GetDesc from this level and DuplicateOutput from the next; the display mode
// and gamma methods keep failing.
template <typename Interface = IDXGIOutput>
class StubDXGIOutput : public StubDXGIObject<Interface> {
public:
    // An output that failed here would have no known position or size, which is why FakeOutput
    // fills the description from its FakeOutputDesc.
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override { return E_NOTIMPL; }
    // The usual pattern of asking for the count and then for the list fails at its first step,
    // with mode_count unchanged.
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* mode_count,
                                                 DXGI_MODE_DESC* desc) override {
        return E_NOTIMPL;
    }
    // Leaves closest_match unwritten instead of echoing the requested mode.
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC* mode,
                                                      DXGI_MODE_DESC* closest_match,
                                                      IUnknown* device) override {
        return E_NOTIMPL;
    }
    // Returns at once instead of blocking until the vertical blank, so a loop that paced itself by
    // this call and ignored the result would spin.
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override { return E_NOTIMPL; }
    // Exclusive ownership is refused, so there is nothing for ReleaseOwnership to give back.
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown* device, WINBOOL exclusive) override {
        return E_NOTIMPL;
    }
    // Void in the interface, so calling it without ownership goes unnoticed.
    void STDMETHODCALLTYPE ReleaseOwnership() override {}
    // The capabilities are not filled in, not even with a statement that gamma control is missing.
    HRESULT STDMETHODCALLTYPE
    GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES* gamma_caps) override {
        return E_NOTIMPL;
    }
    // The curve is dropped, and a later GetGammaControl fails instead of returning it.
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL* gamma_control) override {
        return E_NOTIMPL;
    }
    // Does not supply an identity curve; the caller's structure keeps its old content.
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL* gamma_control) override {
        return E_NOTIMPL;
    }
    // Keeps no reference to the surface.
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface* surface) override {
        return E_NOTIMPL;
    }
    // Copies no pixels into the surface; in the fakes, desktop content comes only from
    // AcquireNextFrame.
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface* surface) override {
        return E_NOTIMPL;
    }
    // Writes no present or refresh counts, so timing cannot be derived from the output.
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* stats) override {
        return E_NOTIMPL;
    }
};

// The level that introduces desktop duplication; FakeOutput derives from this one for that reason.
template <typename Interface = IDXGIOutput1>
class StubDXGIOutput1 : public StubDXGIOutput<Interface> {
public:
    // A separate virtual from GetDisplayModeList, so overriding one leaves the other failing.
    HRESULT STDMETHODCALLTYPE GetDisplayModeList1(DXGI_FORMAT enum_format, UINT flags,
                                                  UINT* num_modes, DXGI_MODE_DESC1* desc) override {
        return E_NOTIMPL;
    }
    // The variant for DXGI_MODE_DESC1; it fails independently of FindClosestMatchingMode.
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode1(const DXGI_MODE_DESC1* mode_to_match,
                                                       DXGI_MODE_DESC1* closest_match,
                                                       IUnknown* concerned_device) override {
        return E_NOTIMPL;
    }
    // Takes a resource instead of a surface and likewise leaves it untouched.
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData1(IDXGIResource* destination) override {
        return E_NOTIMPL;
    }
    // Without an override this gives the same code that Wine returns. FakeOutput replaces it and
    // scripts the outcome with duplicateResult.
    HRESULT STDMETHODCALLTYPE
    DuplicateOutput(IUnknown* device, IDXGIOutputDuplication** output_duplication) override {
        return E_NOTIMPL;
    }
};

// Methods of the older factory interface, of which FakeFactory overrides none.
template <typename Interface = IDXGIFactory>
class StubDXGIFactory : public StubDXGIObject<Interface> {
public:
    // FakeFactory implements only EnumAdapters1, so enumerating through this older method fails
    // even when the test has described adapters.
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter_idx, IDXGIAdapter** adapter) override {
        return E_NOTIMPL;
    }
    // No window is remembered, so GetWindowAssociation has nothing to report.
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) override {
        return E_NOTIMPL;
    }
    // The window handle is left unwritten, not set to null.
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* window) override { return E_NOTIMPL; }
    // The fakes have no presentation side: no swap chain is made, and both desc and swapchain stay
    // as they were.
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapchain) override {
        return E_NOTIMPL;
    }
    // Refuses to load a software rasterizer, so WARP-like adapters cannot be created from a
    // module.
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE swrast,
                                                    IDXGIAdapter** adapter) override {
        return E_NOTIMPL;
    }
};

// FakeFactory builds on this level and needs to replace only the enumeration.
template <typename Interface = IDXGIFactory1>
class StubDXGIFactory1 : public StubDXGIFactory<Interface> {
public:
    // The way into the fake system: FakeFactory overrides it to serve the adapters listed in
    // FakeDxgi.
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) override {
        return E_NOTIMPL;
    }
    // The zero value is FALSE, which in DXGI means that the adapter list is out of date.
    // FakeFactory does not override it, so code that recreated the factory until it was current
    // would never finish.
    WINBOOL STDMETHODCALLTYPE IsCurrent() override { return WINBOOL{}; }
};

// FakeDuplication overrides acquiring and releasing; the metadata methods and direct mapping stay
// unimplemented.
template <typename Interface = IDXGIOutputDuplication>
class StubDXGIOutputDuplication : public StubDXGIObject<Interface> {
public:
    // Void, so it cannot signal failure, and FakeDuplication does not override it: the caller's
    // structure keeps its content. The size and format of a frame must therefore come from its
    // texture.
    void STDMETHODCALLTYPE GetDesc(DXGI_OUTDUPL_DESC* desc) override {}
    // FakeDuplication replaces this with the scripted frames. Here frame_info and desktop_resource
    // would stay unwritten.
    HRESULT STDMETHODCALLTYPE AcquireNextFrame(UINT timeout_in_milliseconds,
                                               DXGI_OUTDUPL_FRAME_INFO* frame_info,
                                               IDXGIResource** desktop_resource) override {
        return E_NOTIMPL;
    }
    // Fails without a required size, so changed regions are unknown and a caller can only treat
    // the whole frame as changed.
    HRESULT STDMETHODCALLTYPE GetFrameDirtyRects(UINT dirty_rects_buffer_size,
                                                 RECT* dirty_rects_buffer,
                                                 UINT* dirty_rects_buffer_size_required) override {
        return E_NOTIMPL;
    }
    // As with the dirty rectangles, no required size is given for the move list.
    HRESULT STDMETHODCALLTYPE GetFrameMoveRects(UINT move_rects_buffer_size,
                                                DXGI_OUTDUPL_MOVE_RECT* move_rect_buffer,
                                                UINT* move_rects_buffer_size_required) override {
        return E_NOTIMPL;
    }
    // A fake frame can report pointer visibility and a mouse update time, but this call yields no
    // shape for it.
    HRESULT STDMETHODCALLTYPE
    GetFramePointerShape(UINT pointer_shape_buffer_size, void* pointer_shape_buffer,
                         UINT* pointer_shape_buffer_size_required,
                         DXGI_OUTDUPL_POINTER_SHAPE_INFO* pointer_shape_info) override {
        return E_NOTIMPL;
    }
    // Direct access to the desktop image is refused, so pixels are reachable only by copying the
    // frame to another texture and mapping that.
    HRESULT STDMETHODCALLTYPE MapDesktopSurface(DXGI_MAPPED_RECT* locked_rect) override {
        return E_NOTIMPL;
    }
    // Fails too, in line with a mapping that never took place.
    HRESULT STDMETHODCALLTYPE UnMapDesktopSurface() override { return E_NOTIMPL; }
    // FakeDuplication overrides this to drop its hold; without that, its second AcquireNextFrame
    // would be an invalid call.
    HRESULT STDMETHODCALLTYPE ReleaseFrame() override { return E_NOTIMPL; }
};

// Root of the second chain. Direct3D 11 child objects derive from IUnknown and not from
// IDXGIObject, so the private data methods are declared again here.
template <typename Interface = ID3D11DeviceChild>
class StubD3D11DeviceChild : public Interface {
public:
    // Void and silent: a pointer that the caller set to null stays null, and one left
    // uninitialized stays so.
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** ppDevice) override {}
    // Neither the size nor the data is written.
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) override {
        return E_NOTIMPL;
    }
    // Discards the data, so a debug name set on a texture or context is refused.
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT DataSize,
                                             const void* pData) override {
        return E_NOTIMPL;
    }
    // Keeps no reference to the object passed in.
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid,
                                                      const IUnknown* pData) override {
        return E_NOTIMPL;
    }
};

// Middle level between device children and the concrete texture, as in the real hierarchy.
template <typename Interface = ID3D11Resource>
class StubD3D11Resource : public StubD3D11DeviceChild<Interface> {
public:
    // The dimension is not written, so a generic resource cannot be recognised as a 2D texture
    // this way; QueryInterface is the route the fakes support.
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension) override {}
    // The value is dropped: GetEvictionPriority returns 0 afterwards, whatever was set.
    void STDMETHODCALLTYPE SetEvictionPriority(UINT EvictionPriority) override {}
    UINT STDMETHODCALLTYPE GetEvictionPriority() override { return UINT{}; }
};

// FakeTexture derives from this and inherits the resource and device child stubs along with it.
template <typename Interface = ID3D11Texture2D>
class StubD3D11Texture2D : public StubD3D11Resource<Interface> {
public:
    // Must be overridden for any texture whose size is read, since a void method cannot report
    // that the description was not filled.
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* pDesc) override {}
};

// FakeContext overrides CopyResource, Map and Unmap. Most other methods return void, so if the
// capture began to use one of them, the call would vanish without an error or a counter change;
// give it an override in FakeContext first.
template <typename Interface = ID3D11DeviceContext>
class StubD3D11DeviceContext : public StubD3D11DeviceChild<Interface> {
public:
    // The setters of the pipeline stages retain nothing: no reference is added to the buffers, and
    // the matching getters do not return them.
    void STDMETHODCALLTYPE VSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {}
    void STDMETHODCALLTYPE
    PSSetShaderResources(UINT StartSlot, UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE PSSetShader(ID3D11PixelShader* pPixelShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {}
    void STDMETHODCALLTYPE PSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {}
    void STDMETHODCALLTYPE VSSetShader(ID3D11VertexShader* pVertexShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {}
    // Draw calls produce no pixels, and no render target in memory changes.
    void STDMETHODCALLTYPE DrawIndexed(UINT IndexCount, UINT StartIndexLocation,
                                       INT BaseVertexLocation) override {}
    void STDMETHODCALLTYPE Draw(UINT VertexCount, UINT StartVertexLocation) override {}
    // FakeContext overrides this to expose a texture's bytes. Here pMappedResource stays
    // unwritten, so its pData must not be used after the failure.
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* pResource, UINT Subresource, D3D11_MAP MapType,
                                  UINT MapFlags,
                                  D3D11_MAPPED_SUBRESOURCE* pMappedResource) override {
        return E_NOTIMPL;
    }
    // Pairs with a Map that always fails at this level, so there is no mapping to end.
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* pResource, UINT Subresource) override {}
    void STDMETHODCALLTYPE PSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {}
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* pInputLayout) override {}
    // The strides and offsets arrive as parallel arrays, which are not read, so a null array is
    // harmless in the stub.
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT StartSlot, UINT NumBuffers,
                                              ID3D11Buffer* const* ppVertexBuffers,
                                              const UINT* pStrides, const UINT* pOffsets) override {
    }
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer* pIndexBuffer, DXGI_FORMAT Format,
                                            UINT Offset) override {}
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT IndexCountPerInstance, UINT InstanceCount,
                                                UINT StartIndexLocation, INT BaseVertexLocation,
                                                UINT StartInstanceLocation) override {}
    void STDMETHODCALLTYPE DrawInstanced(UINT VertexCountPerInstance, UINT InstanceCount,
                                         UINT StartVertexLocation,
                                         UINT StartInstanceLocation) override {}
    void STDMETHODCALLTYPE GSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {}
    void STDMETHODCALLTYPE GSSetShader(ID3D11GeometryShader* pShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {}
    // Not remembered: IAGetPrimitiveTopology leaves the caller's variable alone afterwards.
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY Topology) override {}
    void STDMETHODCALLTYPE
    VSSetShaderResources(UINT StartSlot, UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE VSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {}
    // Starts no query or event; GetData never reports a result for it.
    void STDMETHODCALLTYPE Begin(ID3D11Asynchronous* pAsync) override {}
    void STDMETHODCALLTYPE End(ID3D11Asynchronous* pAsync) override {}
    // Fails outright instead of returning S_FALSE for a pending result, so a loop that waits only
    // while it sees S_FALSE ends at once.
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* pAsync, void* pData, UINT DataSize,
                                      UINT GetDataFlags) override {
        return E_NOTIMPL;
    }
    // Has no influence on later calls, which do nothing with or without a predicate.
    void STDMETHODCALLTYPE SetPredication(ID3D11Predicate* pPredicate,
                                          WINBOOL PredicateValue) override {}
    void STDMETHODCALLTYPE
    GSSetShaderResources(UINT StartSlot, UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE GSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {}
    // Binding a target does not keep it alive, so the caller's own reference is the only one
    // involved.
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT NumViews,
                                              ID3D11RenderTargetView* const* ppRenderTargetViews,
                                              ID3D11DepthStencilView* pDepthStencilView) override {}
    // Sets targets and unordered access views together in Direct3D 11; the stub ignores both lists
    // and the initial counts.
    void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(
        UINT NumRTVs, ID3D11RenderTargetView* const* ppRenderTargetViews,
        ID3D11DepthStencilView* pDepthStencilView, UINT UAVStartSlot, UINT NumUAVs,
        ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
        const UINT* pUAVInitialCounts) override {}
    // BlendFactor is an array parameter and so really a pointer; it is not read, and null is fine.
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* pBlendState,
                                           const FLOAT BlendFactor[4], UINT SampleMask) override {}
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* pDepthStencilState,
                                                  UINT StencilRef) override {}
    void STDMETHODCALLTYPE SOSetTargets(UINT NumBuffers, ID3D11Buffer* const* ppSOTargets,
                                        const UINT* pOffsets) override {}
    // Depends on stream output state in a real context; none is recorded by SOSetTargets above.
    void STDMETHODCALLTYPE DrawAuto() override {}
    void STDMETHODCALLTYPE DrawIndexedInstancedIndirect(ID3D11Buffer* pBufferForArgs,
                                                        UINT AlignedByteOffsetForArgs) override {}
    void STDMETHODCALLTYPE DrawInstancedIndirect(ID3D11Buffer* pBufferForArgs,
                                                 UINT AlignedByteOffsetForArgs) override {}
    // Runs no shader, so output buffers keep their content.
    void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY,
                                    UINT ThreadGroupCountZ) override {}
    void STDMETHODCALLTYPE DispatchIndirect(ID3D11Buffer* pBufferForArgs,
                                            UINT AlignedByteOffsetForArgs) override {}
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* pRasterizerState) override {}
    void STDMETHODCALLTYPE RSSetViewports(UINT NumViewports,
                                          const D3D11_VIEWPORT* pViewports) override {}
    void STDMETHODCALLTYPE RSSetScissorRects(UINT NumRects, const D3D11_RECT* pRects) override {}
    // Copies nothing and does not raise FakeDxgi::copies. A capture that switched from
    // CopyResource to copying a region would map a texture still filled with zeros.
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* pDstResource, UINT DstSubresource,
                                                 UINT DstX, UINT DstY, UINT DstZ,
                                                 ID3D11Resource* pSrcResource, UINT SrcSubresource,
                                                 const D3D11_BOX* pSrcBox) override {}
    // FakeContext overrides this with a row by row copy and counts the calls.
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* pDstResource,
                                        ID3D11Resource* pSrcResource) override {}
    // The source memory is not read, so its pitches are not checked either.
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                             const D3D11_BOX* pDstBox, const void* pSrcData,
                                             UINT SrcRowPitch, UINT SrcDepthPitch) override {}
    void STDMETHODCALLTYPE CopyStructureCount(ID3D11Buffer* pDstBuffer, UINT DstAlignedByteOffset,
                                              ID3D11UnorderedAccessView* pSrcView) override {}
    // No clear method changes memory: a FakeTexture keeps its pixels through any of them.
    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* pRenderTargetView,
                                                 const FLOAT ColorRGBA[4]) override {}
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(
        ID3D11UnorderedAccessView* pUnorderedAccessView, const UINT Values[4]) override {}
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(
        ID3D11UnorderedAccessView* pUnorderedAccessView, const FLOAT Values[4]) override {}
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* pDepthStencilView,
                                                 UINT ClearFlags, FLOAT Depth,
                                                 UINT8 Stencil) override {}
    // No mip levels are computed; the frames of FakeDuplication have a single level anyway.
    void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView* pShaderResourceView) override {}
    void STDMETHODCALLTYPE SetResourceMinLOD(ID3D11Resource* pResource, FLOAT MinLOD) override {}
    // Returns 0.0 whatever SetResourceMinLOD was given, which in Direct3D 11 means no clamp.
    FLOAT STDMETHODCALLTYPE GetResourceMinLOD(ID3D11Resource* pResource) override {
        return FLOAT{};
    }
    // Multisampled content is not resolved into the destination. A fake frame with samples above 1
    // differs only in its description, and this call does not convert it.
    void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource* pDstResource, UINT DstSubresource,
                                              ID3D11Resource* pSrcResource, UINT SrcSubresource,
                                              DXGI_FORMAT Format) override {}
    // There are no command lists to play back, since FinishCommandList and CreateDeferredContext
    // both fail.
    void STDMETHODCALLTYPE ExecuteCommandList(ID3D11CommandList* pCommandList,
                                              WINBOOL RestoreContextState) override {}
    void STDMETHODCALLTYPE
    HSSetShaderResources(UINT StartSlot, UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE HSSetShader(ID3D11HullShader* pHullShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {}
    void STDMETHODCALLTYPE HSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {}
    void STDMETHODCALLTYPE HSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {}
    void STDMETHODCALLTYPE
    DSSetShaderResources(UINT StartSlot, UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE DSSetShader(ID3D11DomainShader* pDomainShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {}
    void STDMETHODCALLTYPE DSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {}
    void STDMETHODCALLTYPE DSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {}
    void STDMETHODCALLTYPE
    CSSetShaderResources(UINT StartSlot, UINT NumViews,
                         ID3D11ShaderResourceView* const* ppShaderResourceViews) override {}
    // The initial counts are ignored along with the views.
    void STDMETHODCALLTYPE CSSetUnorderedAccessViews(
        UINT StartSlot, UINT NumUAVs, ID3D11UnorderedAccessView* const* ppUnorderedAccessViews,
        const UINT* pUAVInitialCounts) override {}
    void STDMETHODCALLTYPE CSSetShader(ID3D11ComputeShader* pComputeShader,
                                       ID3D11ClassInstance* const* ppClassInstances,
                                       UINT NumClassInstances) override {}
    void STDMETHODCALLTYPE CSSetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState* const* ppSamplers) override {}
    void STDMETHODCALLTYPE CSSetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer* const* ppConstantBuffers) override {}
    // The getters of the pipeline stages write nothing. A real context returns bound objects with
    // an added reference, or null; here the caller's array keeps its content, so it has to be
    // cleared first if it is released afterwards.
    void STDMETHODCALLTYPE VSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {}
    void STDMETHODCALLTYPE PSGetShaderResources(
        UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView** ppShaderResourceViews) override {}
    // The instance count is both input and output in Direct3D 11; here it keeps the capacity that
    // the caller passed in.
    void STDMETHODCALLTYPE PSGetShader(ID3D11PixelShader** ppPixelShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {}
    void STDMETHODCALLTYPE PSGetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {}
    void STDMETHODCALLTYPE VSGetShader(ID3D11VertexShader** ppVertexShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {}
    void STDMETHODCALLTYPE PSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {}
    void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout** ppInputLayout) override {}
    void STDMETHODCALLTYPE IAGetVertexBuffers(UINT StartSlot, UINT NumBuffers,
                                              ID3D11Buffer** ppVertexBuffers, UINT* pStrides,
                                              UINT* pOffsets) override {}
    // Buffer, format and offset all stay unwritten, so saving and restoring the state around other
    // work does not function.
    void STDMETHODCALLTYPE IAGetIndexBuffer(ID3D11Buffer** pIndexBuffer, DXGI_FORMAT* Format,
                                            UINT* Offset) override {}
    void STDMETHODCALLTYPE GSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {}
    void STDMETHODCALLTYPE GSGetShader(ID3D11GeometryShader** ppGeometryShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {}
    void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* pTopology) override {}
    void STDMETHODCALLTYPE VSGetShaderResources(
        UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView** ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE VSGetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {}
    // Neither the predicate nor its value is written.
    void STDMETHODCALLTYPE GetPredication(ID3D11Predicate** ppPredicate,
                                          WINBOOL* pPredicateValue) override {}
    void STDMETHODCALLTYPE GSGetShaderResources(
        UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView** ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE GSGetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {}
    void STDMETHODCALLTYPE
    OMGetRenderTargets(UINT NumViews, ID3D11RenderTargetView** ppRenderTargetViews,
                       ID3D11DepthStencilView** ppDepthStencilView) override {}
    void STDMETHODCALLTYPE OMGetRenderTargetsAndUnorderedAccessViews(
        UINT NumRTVs, ID3D11RenderTargetView** ppRenderTargetViews,
        ID3D11DepthStencilView** ppDepthStencilView, UINT UAVStartSlot, UINT NumUAVs,
        ID3D11UnorderedAccessView** ppUnorderedAccessViews) override {}
    // The blend factor and the sample mask keep the caller's values, not the Direct3D defaults.
    void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState** ppBlendState, FLOAT BlendFactor[4],
                                           UINT* pSampleMask) override {}
    void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState** ppDepthStencilState,
                                                  UINT* pStencilRef) override {}
    void STDMETHODCALLTYPE SOGetTargets(UINT NumBuffers, ID3D11Buffer** ppSOTargets) override {}
    void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState** ppRasterizerState) override {}
    // The count is left at its input value: a caller passing 1 still reads 1 afterwards, although
    // no viewport was written.
    void STDMETHODCALLTYPE RSGetViewports(UINT* pNumViewports,
                                          D3D11_VIEWPORT* pViewports) override {}
    // The same holds for the rectangle count, which does not drop to 0.
    void STDMETHODCALLTYPE RSGetScissorRects(UINT* pNumRects, D3D11_RECT* pRects) override {}
    void STDMETHODCALLTYPE HSGetShaderResources(
        UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView** ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE HSGetShader(ID3D11HullShader** ppHullShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {}
    void STDMETHODCALLTYPE HSGetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {}
    void STDMETHODCALLTYPE HSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {}
    void STDMETHODCALLTYPE DSGetShaderResources(
        UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView** ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE DSGetShader(ID3D11DomainShader** ppDomainShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {}
    void STDMETHODCALLTYPE DSGetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {}
    void STDMETHODCALLTYPE DSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {}
    void STDMETHODCALLTYPE CSGetShaderResources(
        UINT StartSlot, UINT NumViews, ID3D11ShaderResourceView** ppShaderResourceViews) override {}
    void STDMETHODCALLTYPE CSGetUnorderedAccessViews(
        UINT StartSlot, UINT NumUAVs, ID3D11UnorderedAccessView** ppUnorderedAccessViews) override {
    }
    // Compute stage getters behave like those of the other stages, with no output written.
    void STDMETHODCALLTYPE CSGetShader(ID3D11ComputeShader** ppComputeShader,
                                       ID3D11ClassInstance** ppClassInstances,
                                       UINT* pNumClassInstances) override {}
    void STDMETHODCALLTYPE CSGetSamplers(UINT StartSlot, UINT NumSamplers,
                                         ID3D11SamplerState** ppSamplers) override {}
    void STDMETHODCALLTYPE CSGetConstantBuffers(UINT StartSlot, UINT NumBuffers,
                                                ID3D11Buffer** ppConstantBuffers) override {}
    // Nothing is bound at any time, so there is nothing to reset.
    void STDMETHODCALLTYPE ClearState() override {}
    // No commands are queued: FakeContext copies during the call itself, so Map sees the pixels
    // with or without a flush.
    void STDMETHODCALLTYPE Flush() override {}
    // The zero value is D3D11_DEVICE_CONTEXT_IMMEDIATE, which suits the context that
    // fakeD3D11CreateDevice hands out.
    D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE GetType() override {
        return D3D11_DEVICE_CONTEXT_TYPE{};
    }
    // Returns 0, that is, no flags.
    UINT STDMETHODCALLTYPE GetContextFlags() override { return UINT{}; }
    // Leaves the command list unwritten; an immediate context cannot record one in Direct3D 11
    // either.
    HRESULT STDMETHODCALLTYPE FinishCommandList(WINBOOL RestoreDeferredContextState,
                                                ID3D11CommandList** ppCommandList) override {
        return E_NOTIMPL;
    }
};

// Derives from the interface directly, because ID3D11Device is not a device child; hence its own
// copies of the private data methods. FakeDevice overrides only CreateTexture2D, so creating
// anything else fails.
template <typename Interface = ID3D11Device>
class StubD3D11Device : public Interface {
public:
    // The failure leaves ppBuffer unwritten, as do the other creation methods here. A caller that
    // releases the pointer on its error path must have set it to null beforehand.
    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* pDesc,
                                           const D3D11_SUBRESOURCE_DATA* pInitialData,
                                           ID3D11Buffer** ppBuffer) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture1D** ppTexture1D) override {
        return E_NOTIMPL;
    }
    // FakeDevice overrides this to return a FakeTexture, or the failure scripted in
    // createTextureResult.
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture2D** ppTexture2D) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* pDesc,
                                              const D3D11_SUBRESOURCE_DATA* pInitialData,
                                              ID3D11Texture3D** ppTexture3D) override {
        return E_NOTIMPL;
    }
    // No views can be made of a fake texture, so a conversion on the GPU cannot be tested with
    // these fakes; only the path of copying and mapping works.
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(
        ID3D11Resource* pResource, const D3D11_SHADER_RESOURCE_VIEW_DESC* pDesc,
        ID3D11ShaderResourceView** ppSRView) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(
        ID3D11Resource* pResource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* pDesc,
        ID3D11UnorderedAccessView** ppUAView) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* pResource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* pDesc,
                                                     ID3D11RenderTargetView** ppRTView) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateDepthStencilView(ID3D11Resource* pResource, const D3D11_DEPTH_STENCIL_VIEW_DESC* pDesc,
                           ID3D11DepthStencilView** ppDepthStencilView) override {
        return E_NOTIMPL;
    }
    // The bytecode is not examined, so a mismatch between layout and shader signature would not
    // show.
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* pInputElementDescs,
                                                UINT NumElements,
                                                const void* pShaderBytecodeWithInputSignature,
                                                SIZE_T BytecodeLength,
                                                ID3D11InputLayout** ppInputLayout) override {
        return E_NOTIMPL;
    }
    // Shader creation fails for every stage, valid bytecode included.
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11VertexShader** ppVertexShader) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(
        const void* pShaderBytecode, SIZE_T BytecodeLength, ID3D11ClassLinkage* pClassLinkage,
        ID3D11GeometryShader** ppGeometryShader) override {
        return E_NOTIMPL;
    }
    // The longest signature of the device interface; override makes the compiler reject it if a
    // parameter differs from the header.
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(
        const void* pShaderBytecode, SIZE_T BytecodeLength,
        const D3D11_SO_DECLARATION_ENTRY* pSODeclaration, UINT NumEntries,
        const UINT* pBufferStrides, UINT NumStrides, UINT RasterizedStream,
        ID3D11ClassLinkage* pClassLinkage, ID3D11GeometryShader** ppGeometryShader) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                ID3D11ClassLinkage* pClassLinkage,
                                                ID3D11PixelShader** ppPixelShader) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                               ID3D11ClassLinkage* pClassLinkage,
                                               ID3D11HullShader** ppHullShader) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* pShaderBytecode, SIZE_T BytecodeLength,
                                                 ID3D11ClassLinkage* pClassLinkage,
                                                 ID3D11DomainShader** ppDomainShader) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* pShaderBytecode,
                                                  SIZE_T BytecodeLength,
                                                  ID3D11ClassLinkage* pClassLinkage,
                                                  ID3D11ComputeShader** ppComputeShader) override {
        return E_NOTIMPL;
    }
    // Without a linkage object, callers can only pass null for the class linkage of the shader
    // methods.
    HRESULT STDMETHODCALLTYPE CreateClassLinkage(ID3D11ClassLinkage** ppLinkage) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* pBlendStateDesc,
                                               ID3D11BlendState** ppBlendState) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* pDepthStencilDesc,
                            ID3D11DepthStencilState** ppDepthStencilState) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateRasterizerState(const D3D11_RASTERIZER_DESC* pRasterizerDesc,
                          ID3D11RasterizerState** ppRasterizerState) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* pSamplerDesc,
                                                 ID3D11SamplerState** ppSamplerState) override {
        return E_NOTIMPL;
    }
    // Fails, so an event query for waiting on the GPU cannot be created and Begin, End and GetData
    // have no object to work on.
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* pQueryDesc,
                                          ID3D11Query** ppQuery) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreatePredicate(const D3D11_QUERY_DESC* pPredicateDesc,
                                              ID3D11Predicate** ppPredicate) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateCounter(const D3D11_COUNTER_DESC* pCounterDesc,
                                            ID3D11Counter** ppCounter) override {
        return E_NOTIMPL;
    }
    // Only the immediate context exists in the fakes.
    HRESULT STDMETHODCALLTYPE
    CreateDeferredContext(UINT ContextFlags, ID3D11DeviceContext** ppDeferredContext) override {
        return E_NOTIMPL;
    }
    // Opens no shared handle, which matches GetSharedHandle never giving one out.
    HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE hResource, REFIID ReturnedInterface,
                                                 void** ppResource) override {
        return E_NOTIMPL;
    }
    // The support bits are not written; they must not be read as a format without support.
    HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT Format,
                                                 UINT* pFormatSupport) override {
        return E_NOTIMPL;
    }
    // The number of levels is not set to 0 but left alone, so the result has to be checked before
    // the number.
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT Format, UINT SampleCount,
                                                            UINT* pNumQualityLevels) override {
        return E_NOTIMPL;
    }
    // Has no result to report failure with, so the structure keeps the caller's content.
    void STDMETHODCALLTYPE CheckCounterInfo(D3D11_COUNTER_INFO* pCounterInfo) override {}
    HRESULT STDMETHODCALLTYPE CheckCounter(const D3D11_COUNTER_DESC* pDesc,
                                           D3D11_COUNTER_TYPE* pType, UINT* pActiveCounters,
                                           LPSTR szName, UINT* pNameLength, LPSTR szUnits,
                                           UINT* pUnitsLength, LPSTR szDescription,
                                           UINT* pDescriptionLength) override {
        return E_NOTIMPL;
    }
    // Optional features cannot be queried; the caller's feature structure stays as it was passed
    // in.
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE Feature, void* pFeatureSupportData,
                                                  UINT FeatureSupportDataSize) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* pDataSize, void* pData) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT DataSize,
                                             const void* pData) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid,
                                                      const IUnknown* pData) override {
        return E_NOTIMPL;
    }
    // The zero value is no real feature level. The level 11_0 is reported only through the output
    // parameter of fakeD3D11CreateDevice, so the two disagree.
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override { return D3D_FEATURE_LEVEL{}; }
    // Always 0, even when flags were passed at creation; those are kept in FakeDxgi::deviceFlags.
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return UINT{}; }
    // A healthy device answers S_OK here. E_NOTIMPL counts as a failure, so code that polls this
    // method would take the fake device for a removed one.
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return E_NOTIMPL; }
    // Writes no context. It is available only from the creation call, which returns a FakeContext
    // next to the device.
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** ppImmediateContext) override {}
    HRESULT STDMETHODCALLTYPE SetExceptionMode(UINT RaiseFlags) override { return E_NOTIMPL; }
    // Returns 0, which means that no exceptions are raised, in agreement with SetExceptionMode
    // refusing to change it.
    UINT STDMETHODCALLTYPE GetExceptionMode() override { return UINT{}; }
};

}  // namespace zelk::test
