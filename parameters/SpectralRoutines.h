#pragma once
// Spectral routines on matrices of signals, one signal per row: real FFT both ways, regularised
// inversion, minimum-phase reconstruction, fractional-octave smoothing and windowed copies.
// A real row of n samples (n even) has the spectrum of bins 0..n/2, n/2 + 1 complex columns.

#include <Eigen/Core>

#include <complex>

namespace telvo {

using TRealMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using TComplexMatrix =
    Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Unscaled real-to-complex FFT of every row. Rows of odd length are refused
// (std::invalid_argument): their length could not be told from the spectrum again.
void ForwardRealFFT(TComplexMatrix& Dst, const TRealMatrix& Src);

// Complex-to-real inverse FFT of every row, scaled by 1 / n, so that it undoes ForwardRealFFT.
// Rows of m columns give n = 2 (m - 1) samples; the imaginary parts of bins 0 and n/2 are ignored.
void InverseRealFFT(TRealMatrix& Dst, const TComplexMatrix& Src);

// Dst = Scale x conj(H) / (|H|^2 + Regularisation), element by element. A bin where the
// denominator vanishes (H = 0 without regularisation) gives 0, not a division by zero.
void RegularizedInverse(TComplexMatrix& Dst, const TComplexMatrix& Src, double Regularisation,
                        double Scale);

// The minimum-phase signal of every row with the same magnitude spectrum (real cepstrum, folded).
// Spectral zeros are lifted to a floor far below the row's peak so that the logarithm stays finite.
void MakeMinimumPhase(TRealMatrix& Dst, const TRealMatrix& Src);

// Rows are magnitude spectra of n bins from 0 Hz to SampleRate / 2. Every bin from LowFrequency
// up to below HighFrequency becomes the mean over 1/FractionN octave around it; the bins outside
// are copied (KeepOutside) or zero. The last bin takes the value of the one before it.
void SmoothFractionalOctave(TRealMatrix& Dst, const TRealMatrix& Src, int FractionN,
                            double LowFrequency, double HighFrequency, double SampleRate,
                            bool KeepOutside);

// Dst := rows FirstRow..EndRow - 1 and columns FirstColumn..EndColumn - 1 of Src; rows outside
// Src are left out, columns outside Src are zeros.
void CopyMatrixWindow(TRealMatrix& Dst, const TRealMatrix& Src, int FirstRow, int EndRow,
                      int FirstColumn, int EndColumn);

}  // namespace telvo
