/*
 * Supplies the GLSL text of the window's four animated backgrounds. Each fragment shader is one
 * shared header (the uniforms, noise, grain and pixel coordinates) followed by the body of one
 * theme, which holds main. DiscRenderer compiles the joined text once per theme for each new
 * context, then feeds the uniforms from a DiscState before each draw. The bodies share uIntro,
 * which runs from 0 (a small figure just above the centre) to 1 (the resting background), so most
 * sizes and strengths are mix(start, rest, k). The functions only hand out constant text and keep
 * no state.
 */
#include "editor/background/DiscShaders.h"

namespace
{
// Plain GLSL 1.10: float literals only (1.10 has no int-to-float conversion)
// and no built-ins newer than that, so the same text serves every context.
const char* const vertexShader = R"(
attribute vec2 position;

void main()
{
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// The renderer sets these uniforms by name, and uSpec as 64 floats, so a change here needs one
// there. A body may leave some unused: OpenGL ignores a value set for a uniform the linker
// dropped. hash gives 0..1; noise blends it between the four corners of a unit cell; fbm adds five
// octaves of weights 0.5, 0.25 and so on, so it stays below 0.97 and averages near 0.5, which is
// why callers subtract 0.5. grain(c, 3.0 / 255.0) moves a colour by at most 1.5 / 255 either way.
// In an 800 by 600 window pixelPosition spans about -0.667..0.667 across.
const char* const header = R"(
uniform vec2 uRes;
uniform float uTime;
uniform float uIntro;
uniform float uLow;
uniform float uMid;
uniform float uHigh;
uniform float uLevel;
uniform float uKick;
uniform float uBusy;
uniform float uSpin;
uniform float uSpec[64];

float hash(vec2 v)
{
    v = fract(v * vec2(123.34, 456.21));
    v += dot(v, v + 45.32);
    return fract(v.x * v.y);
}

float noise(vec2 v)
{
    vec2 i = floor(v);
    vec2 f = fract(v);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

float fbm(vec2 v)
{
    float value = 0.0;
    float amplitude = 0.5;
    for (int i = 0; i < 5; i++)
    {
        value += amplitude * noise(v);
        v = 2.03 * v + vec2(1.7, 9.2);
        amplitude *= 0.5;
    }
    return value;
}

// A falling edge: 1 up to e1, 0 from e0 on (e0 > e1). smoothstep itself is
// undefined for reversed edges, and drivers disagree about it.
float fall(float e0, float e1, float x)
{
    return 1.0 - smoothstep(e1, e0, x);
}

// Film grain that changes every frame; gl_FragCoord is the pixel centre.
vec3 grain(vec3 c, float amount)
{
    return c + (hash(gl_FragCoord.xy + 91.7 * fract(uTime)) - 0.5) * amount;
}

// The pixel: the window's height spans -0.5..0.5, y upwards, centre at 0.
vec2 pixelPosition()
{
    return (gl_FragCoord.xy - 0.5 * uRes) / uRes.y;
}
)";

const char* const glow = R"(
void main()
{
    vec2 p = pixelPosition();
    float k = uIntro;
    vec3 bg = vec3(0.992, 0.992, 1.0);

    vec2 c = mix(vec2(0.0, 0.05), vec2(0.06, 0.12), k);
    float zoom = mix(4.6, 1.0, k);
    vec2 q = (p - c) * zoom;
    float t = 0.12 * uTime;

    float w = 0.22 + 0.4 * uLow + 0.3 * uBusy + 0.25 * (1.0 - k);
    q = q + w * (vec2(fbm(1.2 * q + vec2(t, -t)), fbm(1.2 * q + vec2(-t, t) + 5.2)) - 0.5);

    float grow = 1.0 + 0.22 * uKick + 0.16 * uLevel;
    float r = 0.42 * grow;
    float r2 = r * r;

    vec2 b1 = vec2(-0.50, -0.05) + 0.20 * vec2(sin(1.7 * t), cos(1.3 * t));
    vec2 b2 = vec2(0.05, 0.18) + 0.22 * vec2(cos(1.1 * t), sin(1.9 * t));
    vec2 b3 = vec2(0.48, -0.20) + 0.20 * vec2(sin(0.9 * t + 1.0), cos(1.4 * t));
    vec2 b4 = vec2(-0.10, -0.45) + 0.20 * vec2(cos(1.5 * t + 2.0), sin(0.8 * t));
    vec2 b5 = vec2(0.75, 0.30) + 0.18 * vec2(sin(1.2 * t + 4.0), cos(0.7 * t + 1.0));

    float w1 = exp(-dot(q - b1, q - b1) / (r2 * 1.0));
    float w2 = exp(-dot(q - b2, q - b2) / (r2 * 1.1));
    float w3 = exp(-dot(q - b3, q - b3) / (r2 * 0.9));
    float w4 = exp(-dot(q - b4, q - b4) / (r2 * 0.8));
    float w5 = exp(-dot(q - b5, q - b5) / (r2 * 0.7));

    float s = w1 + w2 + w3 + w4 + w5;
    vec3 col = (vec3(1.0, 0.47, 0.29) * w1 + vec3(1.0, 0.86, 0.42) * w2 + vec3(0.98, 0.53, 0.69) * w3
                + vec3(0.79, 0.71, 1.0) * w4 + vec3(0.42, 0.55, 1.0) * w5) / max(s, 0.0001);
    col = mix(col, vec3(1.0, 0.97, 0.9), 0.22 * w2);

    float soft = mix(0.25, 0.8, k);
    float a = smoothstep(0.5 - 0.45 * soft, 0.5 + soft, s);

    vec2 lp = p - vec2(0.0, 0.05);
    float rr = length(lp);
    float R0 = 0.135 * (1.0 + 0.04 * sin(3.0 * uTime) + 0.05 * uKick);
    float R = mix(R0, 2.2, smoothstep(0.0, 1.0, k));
    float edge = mix(0.003, 0.9, k * k);
    float mask = 1.0 - smoothstep(R - edge, R + edge, rr);
    float inside = mix(1.0, a, k);

    vec3 o = mix(bg, col, clamp(inside * mask, 0.0, 1.0) * mix(1.0, 0.62, k));

    float rim = (1.0 - k) * smoothstep(R0 - 0.035, R0, rr) * mask;
    o = mix(o, vec3(1.0), 0.45 * rim);
    float spot = (1.0 - k) * fall(0.03, 0.0, length(lp - vec2(-0.045, 0.055)));
    o = mix(o, vec3(1.0), 0.8 * spot);

    o += (hash(1.3 * gl_FragCoord.xy + uTime) - 0.5) * 0.04 * uHigh * k;
    gl_FragColor = vec4(grain(o, 3.0 / 255.0), 1.0);
}
)";

// Ray-marches a liquid body. main must set kIntro before the first call of map, which reads it. At
// k = 0 spread is 0, so the three small balls sit inside the large one and a single drop shows.
// smin returns the smaller distance once the two differ by r, and r / 4 less where they are equal,
// which makes the necks. The blend and the ripple leave map only near a true distance, so each
// step takes 0.75 of it to avoid passing through the surface. A ray that finds nothing in 80 steps
// or 7 units shows the background. The closing exponential keeps bright sums below 1.
const char* const droplet = R"(
float kIntro;

float smin(float a, float b, float r)
{
    float h = clamp(0.5 + 0.5 * (b - a) / r, 0.0, 1.0);
    return mix(b, a, h) - r * h * (1.0 - h);
}

float light(vec3 dir, vec3 towards, float exponent)
{
    return pow(max(dot(dir, normalize(towards)), 0.0), exponent);
}

vec3 env(vec3 dir)
{
    vec3 c = mix(vec3(0.015, 0.015, 0.03), vec3(0.08, 0.065, 0.13), smoothstep(-0.6, 0.9, dir.y));
    c += vec3(1.0, 0.55, 0.32) * light(dir, vec3(-0.7, 0.55, 0.45), 18.0) * 2.4;
    c += vec3(0.45, 0.55, 1.0) * light(dir, vec3(0.8, 0.15, 0.35), 10.0) * 1.4;
    c += vec3(0.95, 0.45, 0.85) * light(dir, vec3(0.1, -0.8, 0.4), 6.0) * 0.8;
    c += vec3(1.0) * smoothstep(0.86, 0.97, dir.y) * fall(0.55, 0.0, abs(dir.x)) * 1.3;
    return c;
}

float map(vec3 x)
{
    float t = 0.45 * uTime;
    float spread = 0.82 * kIntro;
    float R = mix(0.62, 0.74, kIntro) * (1.0 + 0.08 * uKick + 0.05 * uLevel);
    float d = length(x) - R;

    vec3 c1 = vec3(sin(1.1 * t), 0.45 * cos(0.8 * t), 0.5 * sin(0.6 * t)) * spread * (1.0 + 0.3 * uMid);
    vec3 c2 = vec3(1.1 * cos(0.7 * t + 2.0), 0.5 * sin(1.3 * t), 0.4 * cos(0.9 * t)) * spread * (1.0 + 0.2 * uMid);
    vec3 c3 = vec3(0.6 * sin(0.5 * t + 4.0), 0.75 * cos(1.1 * t + 1.0), 0.4 * sin(1.4 * t)) * spread
              * (1.0 + 0.3 * uHigh);
    d = smin(d, length(x - c1) - 0.34, 0.5);
    d = smin(d, length(x - c2) - 0.27, 0.5);
    d = smin(d, length(x - c3) - 0.22, 0.45);

    float amp = 0.025 + 0.07 * uLow + 0.05 * uBusy + 0.04 * uKick + 0.03 * (1.0 - kIntro);
    return d + amp * sin(4.0 * x.x + 2.1 * t) * sin(3.5 * x.y - 1.6 * t) * sin(4.0 * x.z + 1.3 * t);
}

vec3 nrm(vec3 x)
{
    vec2 e = vec2(0.0015, -0.0015);
    return normalize(e.xyy * map(x + e.xyy) + e.yyx * map(x + e.yyx) + e.yxy * map(x + e.yxy)
                     + e.xxx * map(x + e.xxx));
}

void main()
{
    vec2 p = pixelPosition();
    kIntro = uIntro;
    float k = kIntro;

    vec2 off = mix(vec2(0.0, 0.05), vec2(0.02, 0.13), k);
    float scale = mix(3.3, 1.55, k);
    vec2 sp = (p - off) * scale;

    vec3 ro = vec3(0.0, 0.0, 3.4);
    vec3 rd = normalize(vec3(sp.x, sp.y, -1.9));
    float ca = 0.25 * sin(0.07 * uTime);
    float cc = cos(ca);
    float sc = sin(ca);
    ro = vec3(cc * ro.x + sc * ro.z, ro.y, -sc * ro.x + cc * ro.z);
    rd = vec3(cc * rd.x + sc * rd.z, rd.y, -sc * rd.x + cc * rd.z);

    float vg = length(p - off);
    vec3 bg = mix(vec3(0.035, 0.032, 0.055), vec3(0.012, 0.012, 0.02), smoothstep(0.0, 1.1, length(p)));
    bg += vec3(0.6, 0.22, 0.42) * exp(-vg * vg * mix(28.0, 2.6, k)) * (0.16 + 0.3 * uLevel + 0.18 * uKick);
    vec2 pv = p - off - vec2(0.5, -0.25);
    bg += vec3(0.25, 0.22, 0.6) * exp(-3.0 * dot(pv, pv)) * 0.08 * k;

    float tt = 0.0;
    bool hit = false;
    for (int i = 0; i < 80; i++)
    {
        float h = 0.75 * map(ro + tt * rd);
        if (h < 0.001)
        {
            hit = true;
            break;
        }
        tt += h;
        if (tt > 7.0)
            break;
    }

    vec3 col = bg;
    if (hit)
    {
        vec3 q = ro + tt * rd;
        vec3 n = nrm(q);
        float ndv = clamp(dot(n, -rd), 0.0, 1.0);
        float fr = 0.04 + 0.96 * pow(1.0 - ndv, 4.0);
        vec3 rf = env(reflect(rd, n));
        vec3 tr = vec3(env(refract(rd, n, 1.0 / 1.30)).r, env(refract(rd, n, 1.0 / 1.33)).g,
                       env(refract(rd, n, 1.0 / 1.36)).b);
        vec3 tint = mix(vec3(1.0, 0.42, 0.24), vec3(0.92, 0.32, 0.62), 0.5 + 0.5 * n.y);
        tint = mix(tint, vec3(0.46, 0.40, 1.0), fall(0.2, -0.8, n.x));
        vec3 body = tint * (0.1 + 0.42 * ndv) + 0.75 * tr;
        vec3 film = 0.5 + 0.5 * cos(6.2831 * (vec3(0.0, 0.33, 0.67) + 1.8 * ndv + 0.03 * uTime + 0.5 * uHigh));
        float rim = 1.0 - ndv;
        col = mix(body, rf, fr) + 0.4 * film * rim * rim;
        col += 1.6 * light(reflect(rd, n), vec3(-0.7, 0.55, 0.45), 90.0);
        col *= mix(1.0, 0.7, k);
    }

    col = 1.0 - exp(-1.3 * col);
    gl_FragColor = vec4(grain(col, 2.5 / 255.0), 1.0);
}
)";

// Steps 1 to 14 are mirrored by discColour on the CPU: change both together.
const char* const disc = R"(
void main()
{
    vec2 p = pixelPosition();
    float k = uIntro;
    vec3 bg = vec3(0.984, 0.986, 0.996);
    vec3 cob = vec3(0.078, 0.314, 0.941);

    vec2 ctr = mix(vec2(0.0, 0.05), vec2(0.40, -0.30), k);
    float R = mix(0.148, 0.98, k) * (1.0 + 0.018 * uKick);

    vec2 d = p - ctr;
    float an = -0.30 * k;
    d = vec2(cos(an) * d.x + sin(an) * d.y, -sin(an) * d.x + cos(an) * d.y);
    d.y /= mix(1.0, 0.9, k);

    vec2 n = d / R;
    float r = length(n);
    float a = atan(n.y, n.x);
    float aa = 1.6 / (uRes.y * R);

    float inDisc = 1.0 - smoothstep(1.0 - aa, 1.0, r);
    float inHole = smoothstep(0.072, 0.072 + aa, r);

    float grooves = 0.5 + 0.5 * sin(720.0 * r);
    vec3 silver = vec3(0.80, 0.815, 0.85) + 0.025 * grooves + 0.04 * sin(38.0 * r + 1.0);

    float La = 2.3;
    float g = cos(a - La);
    float lobe = g * g * g * g;
    float hue = fract(1.35 * r - 0.85 * g + 0.04 * sin(0.2 * uTime) + 0.3 * uHigh);
    vec3 rb = 0.5 + 0.5 * cos(6.2831 * (hue + vec3(0.0, 0.33, 0.67)));
    float grey = dot(rb, vec3(0.333, 0.333, 0.333));
    rb = mix(vec3(grey), rb, 1.35);
    float sheen = 0.55 + 0.4 * uHigh + 0.15 * uLevel;
    vec3 col = mix(silver, rb, clamp(lobe * sheen, 0.0, 1.0));

    float h2 = fract(a / 6.2831 + 0.015 * uSpin + 0.35 * r);
    col = mix(col, 0.62 + 0.38 * cos(6.2831 * (h2 + vec3(0.0, 0.33, 0.67))), 0.13);

    float s1 = sin(a - La) * r * 9.0;
    col += 0.35 * exp(-s1 * s1) * smoothstep(0.3, 0.9, r);
    float s2 = sin(a - La - 1.4) * r * 5.0;
    col += 0.12 * exp(-s2 * s2) * smoothstep(0.35, 0.95, r);

    float data = smoothstep(0.335, 0.34, r) * (1.0 - smoothstep(0.975, 0.985, r));
    float mirror = smoothstep(0.295, 0.30, r) * (1.0 - smoothstep(0.335, 0.34, r));
    vec3 hub = mix(bg, vec3(0.89, 0.90, 0.94), 0.65)
               - 0.05 * smoothstep(0.155, 0.16, r) * (1.0 - smoothstep(0.17, 0.175, r))
               + 0.04 * smoothstep(0.215, 0.22, r) * (1.0 - smoothstep(0.225, 0.23, r));

    float ticks = step(0.55, fract((a + uSpin) * 48.0 / 6.2831)) * smoothstep(0.345, 0.35, r)
                  * (1.0 - smoothstep(0.362, 0.367, r));
    float label = step(0.86, fract((a + uSpin) * 3.0 / 6.2831)) * smoothstep(0.40, 0.405, r)
                  * (1.0 - smoothstep(0.43, 0.435, r));

    vec3 face = hub;
    face = mix(face, vec3(0.86, 0.87, 0.91) + 0.1 * cos(2.0 * a - 2.0 * La), mirror);
    face = mix(face, col, data);
    face = mix(face, vec3(0.55, 0.57, 0.63), 0.5 * ticks);
    face = mix(face, cob, 0.55 * label);
    face *= 1.0 - 0.22 * smoothstep(0.965, 1.0, r);

    vec3 o = mix(bg, face, inDisc * inHole * mix(1.0, 0.6, k));

    float idx = fract((a + 3.14159) / 6.28318);
    float m = abs(2.0 * idx - 1.0);
    float sp = uSpec[int(clamp(63.0 * m + 0.5, 0.0, 63.0))];
    float cell = fract(192.0 * idx);
    float line = 1.0 - smoothstep(0.12, 0.22, abs(cell - 0.5));
    float len = 0.015 + 0.17 * sp;
    float spokes = step(1.03, r) * (1.0 - smoothstep(1.03 + len - 0.005, 1.03 + len, r)) * line;
    o = mix(o, cob, 0.8 * spokes * smoothstep(0.2, 0.8, k));

    float track = step(1.006, r) * (1.0 - step(1.012, r));
    o = mix(o, cob, 0.35 * k * track);

    o += (hash(gl_FragCoord.xy + 91.7 * fract(uTime)) - 0.5) * 2.0 / 255.0;
    gl_FragColor = vec4(o, 1.0);
}
)";

// A ring with a Gaussian profile: full at radius R, about 0.37 of that at th away. Scaling d.x by
// 0.8 makes it 1.25 times as wide as high at rest. Its colour follows the sine of the angle, from
// blue at the bottom through pink and orange to yellow at the top, and at rest it fades to a tenth
// straight below the centre. comet dims the ring behind a bright head that runs clockwise, one
// turn in 1 / 0.55, about 1.8 s. run is 1 at the start of the intro and 0.8 * uBusy after it, so
// an idle ring at rest is even.
const char* const halo = R"(
void main()
{
    vec2 p = pixelPosition();
    float k = uIntro;
    vec3 bg = vec3(0.996, 0.996, 1.0);

    vec2 ctr = mix(vec2(0.0, 0.05), vec2(0.0, -0.04), k);
    vec2 d = p - ctr;
    d.x *= mix(1.0, 0.80, k);
    float e = length(d);
    float ang = atan(d.y, d.x);

    float R = mix(0.085, 0.52, k) * (1.0 + 0.05 * uLevel + 0.06 * uKick);
    float th = mix(0.018, 0.16, k) * (1.0 + 0.7 * uLow + 0.3 * uBusy);

    float wob = 0.03 * k * (fbm(vec2(1.6 * ang, 0.35 * uTime)) - 0.5) * (1.0 + 2.5 * uMid);
    float x = (e - R - wob) / th;
    float ring = exp(-x * x);

    float s = 0.5 + 0.5 * sin(ang);
    vec3 c = mix(vec3(0.33, 0.45, 1.0), vec3(0.96, 0.55, 0.78), smoothstep(0.0, 0.3, s));
    c = mix(c, vec3(1.0, 0.50, 0.27), smoothstep(0.28, 0.55, s));
    c = mix(c, vec3(1.0, 0.85, 0.42), smoothstep(0.55, 0.88, s));

    float bottom = fall(0.0, -0.45, sin(ang));
    ring *= mix(1.0, smoothstep(0.1, 0.85, abs(cos(ang))), 0.9 * bottom * k);

    float comet = fract(ang / 6.2831 + 0.55 * uTime);
    float run = clamp((1.0 - k) + 0.8 * uBusy, 0.0, 1.0);
    ring *= mix(1.0, 0.15 + 0.85 * pow(comet, 2.5), run);

    float ie = e / (0.95 * R);
    float inner = exp(-(ie * ie * ie * ie)) * mix(0.35, 0.9, k);
    vec3 o = mix(bg, vec3(1.0, 0.96, 0.82), 0.95 * inner * smoothstep(-0.4, 0.5, d.y / R));
    o = mix(o, vec3(0.97, 0.89, 1.0), 0.7 * inner * fall(0.0, -0.6, d.y / R));

    o = mix(o, c, 0.95 * clamp(ring, 0.0, 1.0));
    o = mix(o, vec3(1.0, 0.93, 0.75), 0.18 * uKick * inner);
    gl_FragColor = vec4(grain(o, 3.0 / 255.0), 1.0);
}
)";
} // namespace

// The vertices are already in clip space and nothing is passed on: the fragment side finds its
// place from gl_FragCoord and uRes. The attribute must stay named position, since the renderer
// binds and looks it up by that name. The pointer is to a literal that lives as long as the
// program, so the caller must not free it.
const char* getDiscVertexShader()
{
    return vertexShader;
}

// This text has no main and does not link as a fragment shader without a theme's body after it.
const char* getDiscShaderHeader()
{
    return header;
}

// The ids must keep the order of the renderer's themeNames and of its builtThemes bits. Any id
// outside 0, 1 and 3 gives the disc, so 2 does, but so would 7 or -1; the renderer's clampTheme
// would turn those into 3 and 0 instead.
const char* getDiscShaderVariant(int themeId)
{
    switch (themeId)
    {
        case 0:
            return glow;
        case 1:
            return droplet;
        case 3:
            return halo;
        default:
            // Alone among the four, this body reads uSpin and uSpec. Its spokes mirror the
            // spectrum: bar 0 points along the disc's own x axis and bar 63 the opposite way. A
            // quarter of the way between them m is 0.25, and 63 * 0.25 + 0.5 = 16.25 picks bar 16
            // on both sides.
            return disc;
    }
}

// The renderer's default FragmentSource. Each call builds a new string. Keep the shader texts,
// their comments included, to plain ASCII, because juce::String takes a bare char pointer as
// ASCII.
juce::String getDiscFragmentShader(int themeId)
{
    // The header goes first because GLSL needs a name declared before its use. For the same reason
    // a body cannot bring its own #version line, which must come before everything else.
    return juce::String(getDiscShaderHeader()) + getDiscShaderVariant(themeId);
}
