// Each parameter's value in its own units once a page preset is loaded: the preset's own value, its pattern's
// step for a step, the parameter's default for what the preset leaves alone; with the range a host spreads it
// over (a choice over its indices, a switch over 0…1).
export function presetValues (parameters, preset) {
  return parameters.map((p) => {
    const step = /^step(\d+)$/.exec(p.id);
    let value = p.default;
    if (step) value = preset.pattern[Number(step[1])] === 'x' ? 1 : 0;
    else if (p.id in preset) value = Number(preset[p.id]);
    const [low, high] = p.kind === 'choice' ? [0, p.choices.length - 1] : (p.range ?? [0, 1]);
    return { id: p.id, name: p.name, value: Number(value), low, high };
  });
}

