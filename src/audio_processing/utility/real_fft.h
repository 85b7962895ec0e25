// A single-precision FFT of real samples, in place, for any power-of-two length n of at least 4.
//
// Forward: a[0] = R[0], a[1] = R[n/2], a[2k] = R[k] and a[2k + 1] = I[k], where
//   R[k] = sum of a[j] cos(2 pi j k / n)  and  I[k] = sum of a[j] sin(2 pi j k / n).
// The imaginary part thus has the opposite sign of the usual DFT. The inverse takes the same
// packing and gives back n/2 times the original samples.
#pragma once

namespace kavrel {

/// Transforms forward when isgn >= 0, else back. The caller keeps two work areas between calls, in
/// which tables are built whenever n exceeds what they cover; ip[0] = 0 marks them as empty.
///   ip: 2 + sqrt(n/2) ints: the sizes of the two tables in w, then bit-reversed indices.
///   w:  n/2 floats: the twiddle table, then the cosine table.
void KavrelRdft_Transform(int n, int isgn, float* a, int* ip, float* w);

/// nw/2 points of the first quadrant of the unit circle, as (cos, sin) in bit-reversed order.
void KavrelRdft_MakeTwiddles(int nw, int* ip, float* w);

/// nc points of the first quarter period of half a cosine.
void KavrelRdft_MakeCosines(int nc, int* ip, float* c);

}  // namespace kavrel
