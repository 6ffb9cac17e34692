#version 410 core
// A tunnel that flies on with the bass and glows with the treble, trailing the frames before
// it. A live-coding shader: it declares the inputs it reads and writes out_color.
uniform float fGlobalTime;
uniform float fFrameTime;
uniform vec2 v2Resolution;
uniform sampler1D texFFT;
uniform sampler1D texFFTSmoothed;
uniform sampler1D texFFTIntegrated;
uniform sampler2D texPreviousFrame;

layout(location = 0) out vec4 out_color;

void main(void) {
    vec2 uv = (gl_FragCoord.xy - 0.5 * v2Resolution) / v2Resolution.y;
    float bass = texture(texFFTSmoothed, 0.01).r;
    float treble = texture(texFFTSmoothed, 0.3).r * 8.0;
    // How far the tunnel has come: the integrated bass, so it speeds up with the music.
    float travelled = texture(texFFTIntegrated, 0.01).r * 4.0 + fGlobalTime * 0.2;
    float depth = 0.25 / max(length(uv), 0.01);
    float angle = atan(uv.y, uv.x) / 6.2831;
    float tiles = step(0.5, fract(depth + travelled)) * step(0.5, fract(angle * 8.0 + depth * 0.2));
    vec3 colour = mix(vec3(0.05, 0.1, 0.3), vec3(0.9, 0.3, 0.6), tiles) / (depth * 0.6);
    colour *= 0.35 + bass * 3.0;
    colour += vec3(0.4, 0.8, 1.0) * treble * smoothstep(0.2, 0.0, abs(fract(angle * 16.0) - 0.5));
    vec3 before = texture(texPreviousFrame, gl_FragCoord.xy / v2Resolution).rgb;
    out_color = vec4(max(colour, before * 0.85), 1.0);
}
