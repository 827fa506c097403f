// platform/softraster/softraster_blend.inl — the blend in lanes of any
// register width, written once: included in a namespace of its own beside
// each width's spans, so that each copy is compiled for that width's
// instruction set. The lane steps that differ between widths
// (fn_vMultiplyAdd16 and the like) are overloads beside it.

// fn_lBlendFactor in lanes of any width: vSrc the source colour, vAlpha its
// alpha in every lane, vDst the colour under it.
template <typename V>
SR_INLINE V fn_vBlendFactor(int32_t lFactor, V vSrc, V vAlpha, V vDst)
{
    typedef int16_t tdI __attribute__((vector_size(sizeof(V))));
    tdI lFull = {};
    lFull += 255;
    switch (lFactor) {
    case SR_BLEND_SRC_ALPHA: return vAlpha;
    case SR_BLEND_SRC_COLOR: return vSrc;
    case SR_BLEND_DST_COLOR: return vDst;
    case SR_BLEND_DST_ALPHA:
    case SR_BLEND_ONE: return V(lFull);
    case SR_BLEND_ONE_MINUS_SRC_ALPHA: return V(lFull - tdI(vAlpha));
    case SR_BLEND_ONE_MINUS_SRC_COLOR: return V(lFull - tdI(vSrc));
    case SR_BLEND_ONE_MINUS_DST_COLOR: return V(lFull - tdI(vDst));
    default: return V{};
    }
}

// The blend's source alpha (fn_ulSourceAlpha) in every lane of a pixel.
template <typename V>
SR_INLINE V fn_vSourceAlpha(int32_t lAlphaKind, V vLa, V vOa)
{
    V v;
    switch (lAlphaKind) {
    case k_lKindOther: return vOa;
    case k_lKindModulate: fn_vCombineLanes<k_lKindModulate>(v, vLa, vOa, vLa); return v;
    case k_lKindModulateAddAlpha: fn_vCombineLanes<k_lKindModulateAddAlpha>(v, vLa, vOa, vLa); return v;
    case k_lKindOtherAddAlpha: fn_vCombineLanes<k_lKindOtherAddAlpha>(v, vLa, vOa, vLa); return v;
    default: return vLa; // local, local alpha
    }
}

// (s fs + d fd + 127) / 255 per 32-bit lane from the pairs: one
// multiply-add, the division as fn_xMix32 divides (exact up to 2 x 255 x 255).
template <typename V>
SR_INLINE V fn_vBlendHalf(V vPairs, V vWeights)
{
    typedef int32_t tdL __attribute__((vector_size(sizeof(V))));
    const tdL l = tdL(fn_vMultiplyAdd16(vPairs, vWeights)) + 127;
    return V((l + 1 + (l >> 8)) >> 8);
}

// min(255, (s fs + d fd + 127) / 255) per 16-bit lane.
template <typename V>
SR_INLINE V fn_vBlend(V vSrc, V vDst, V vFs, V vFd)
{
    typedef int16_t tdI __attribute__((vector_size(sizeof(V))));
    const tdI l = tdI(fn_vPack32(fn_vBlendHalf(fn_vUnpackLo16(vSrc, vDst), fn_vUnpackLo16(vFs, vFd)),
                                 fn_vBlendHalf(fn_vUnpackHi16(vSrc, vDst), fn_vUnpackHi16(vFs, vFd))));
    return V(l < 255 ? l : 255);
}
