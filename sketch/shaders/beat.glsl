// Circles that burst on every kick and breathe with the beat, coloured by the log bands.
// A Shadertoy image shader that reads lumetra's own inputs: iKick, iBeatPhase, iTempo, iBands.
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
    float r = length(uv);
    // One breath a beat: largest on the beat, smallest just before the next.
    float breath = iTempo > 0.0 ? 1.0 - iBeatPhase : 0.5;
    float kick = iKick * iKick;
    float radius = 0.15 + 0.08 * breath + 0.25 * kick;
    float disc = smoothstep(radius + 0.01, radius, r);
    float halo = exp(-abs(r - radius) * (30.0 - 20.0 * kick));
    // Around the disc, the log bands: low at the top, round to high.
    float band = fract(atan(uv.x, uv.y) / 6.2831 + 0.5);
    float level = texture(iBands, vec2(band, 0.5)).x;
    float spokes = smoothstep(radius, radius + 0.35 * level, r) * smoothstep(radius + 0.36 * level + 0.01, radius + 0.35 * level, r);
    vec3 warm = vec3(1.0, 0.35, 0.15), cold = vec3(0.2, 0.5, 1.0);
    vec3 colour = mix(cold, warm, kick) * (disc * 0.8 + halo * 0.6) + mix(cold, warm, band) * spokes;
    fragColor = vec4(colour, 1.0);
}
