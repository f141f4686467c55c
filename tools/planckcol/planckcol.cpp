// Writes the black-body colour ramp "universe\engine\planck.col": 1500
// entries of red, green and blue as little-endian 32-bit floats, entry i being
// the colour of the value i / 1000. A value v stands for the temperature
// v x 10000 K, so the ramp runs from black (0 K) through dull red, orange and
// white (6500 K at 0.65) to bluish white (15000 K at the end).
//
// Each colour is computed from Planck's law: the spectral radiance of the
// temperature, weighted with the CIE 1931 colour-matching functions (the
// multi-lobe Gaussian fit of Wyman, Sloan and Shirley) from 380 to 780 nm,
// gives X, Y, Z; these become linear sRGB, scaled so that the largest
// component is 1 and encoded with the sRGB curve. The brightness grows with
// the luminance up to that of 2500 K, where the ramp reaches full strength
// (a fourth root keeps the dim red glow visible below it).
//
// Usage: planckcol <output file>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "toolfile.h"

namespace {

const int kEntries = 1500;
const double kKelvinPerValue = 10000.0;
const double kFullBrightnessKelvin = 2500.0;

double Lobe(double x, double mu, double s1, double s2) {
    double t = (x - mu) / (x < mu ? s1 : s2);
    return std::exp(-0.5 * t * t);
}

void Xyz(double kelvin, double& X, double& Y, double& Z) {
    const double h = 6.62607015e-34, c = 2.99792458e8, k = 1.380649e-23;
    X = Y = Z = 0;
    if (kelvin <= 0) return;
    for (int nm = 380; nm <= 780; ++nm) {
        double l = nm * 1e-9;
        double e = h * c / (l * k * kelvin);
        if (e > 700) continue;  // no measurable radiance
        double radiance = 2 * h * c * c / (l * l * l * l * l) / std::expm1(e);
        double xb = 1.056 * Lobe(nm, 599.8, 37.9, 31.0) + 0.362 * Lobe(nm, 442.0, 16.0, 26.7) -
                    0.065 * Lobe(nm, 501.1, 20.4, 26.2);
        double yb = 0.821 * Lobe(nm, 568.8, 46.9, 40.5) + 0.286 * Lobe(nm, 530.9, 16.3, 31.1);
        double zb = 1.217 * Lobe(nm, 437.0, 11.8, 36.0) + 0.681 * Lobe(nm, 459.0, 26.0, 13.8);
        X += radiance * xb;
        Y += radiance * yb;
        Z += radiance * zb;
    }
}

double SrgbEncode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: planckcol <output file>\n");
        return 2;
    }
    double refX, refY, refZ;
    Xyz(kFullBrightnessKelvin, refX, refY, refZ);

    ToolBytes out;
    for (int i = 0; i < kEntries; ++i) {
        double kelvin = i / 1000.0 * kKelvinPerValue;
        double X, Y, Z;
        Xyz(kelvin, X, Y, Z);
        double rgb[3] = {0, 0, 0};
        if (Y > 0) {
            rgb[0] = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
            rgb[1] = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
            rgb[2] = 0.0557 * X - 0.2040 * Y + 1.0570 * Z;
            double top = std::max({rgb[0], rgb[1], rgb[2]});
            double brightness = std::pow(std::min(1.0, Y / refY), 0.25);
            for (double& v : rgb) v = SrgbEncode(std::max(0.0, v) / top) * brightness;
        }
        for (double v : rgb) out.F32(static_cast<float>(v));
    }
    return WriteWholeFile(argv[1], out.bytes) ? 0 : 1;
}
