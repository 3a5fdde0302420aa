// What the learn strip and the guide say, by help key and by step.

export const LEARN = {
  help: ["Ayuda", "Con la ayuda prendida, pasa el mouse por cualquier control: se marca y aquí abajo te dice qué hace. Apágala para que el plugin ocupe menos espacio."],
  preset: ["Presets", "50 estilos ordenados por intensidad: Suave, Medio, Fuerte y Extremo. Toca el nombre para verlos todos o usa las flechas para pasar de uno en uno."],
  bpm: ["Tempo", "El plugin toma el BPM del proyecto de tu DAW. El chop, el delay y el swing se ajustan solos a ese tempo."],
  bypass: ["Bypass", "Apaga todo el efecto para comparar con la voz original. Úsalo seguido: así sabes si el plugin está mejorando la voz."],
  visual: ["Visualizer", "Tu voz dibujada con las líneas del logo. Se mueve con el volumen; las líneas se abren más con el delay y brillan con la reverb. Las zonas oscuras son los pasos que el chop silencia."],
  meter: ["Medidor", "El volumen que sale del plugin. Si se enciende CLIP la señal se está deformando: baja Drive o la perilla Out."],
  envShape: ["Forma del paso", "El dibujo muestra cómo entra y sale la voz en cada paso: la subida es el Ataque, la bajada el Release y el piso la Intensidad."],
  intro: ["Cómo usarlo", "Elige un preset y ajusta de izquierda a derecha: primero el ritmo (Chop), luego el espacio (Delay y Reverb), después el color (Filter y Drive). Mix decide cuánto efecto se mezcla con la voz original."],
  chop: ["Chop", "Corta la voz en pedazos al ritmo del track. 1/16 es el clásico de Tech House; 1/32 da el efecto stutter de los builds. Enciende o apaga cada paso abajo para armar tu propio patrón."],
  delay: ["Delay", "Repite la voz en tiempo con el BPM. La cantidad define cuántos ecos se oyen. Toca el valor de abajo para cambiar la figura: 1/8D (con puntillo) hace que los ecos rueden entre los golpes del bombo."],
  reverb: ["Reverb", "Pone la voz en un espacio. Poca reverb la deja al frente; mucha la manda al fondo, ideal para breaks en Minimal Deep. Si la mezcla se ensucia, baja la reverb antes que el volumen."],
  filter: ["Filter", "Al centro no hace nada. A la izquierda quita agudos (suena lejano, oscuro); a la derecha quita graves (suena de radio, deja espacio al bajo). Es el mismo filtro que usas en el mixer."],
  drive: ["Drive", "Satura la voz para que corte entre los sintes. Sube volumen: si se enciende CLIP, baja Drive o la salida."],
  mix: ["Mix", "0% es la voz original y 100% es solo el efecto. Entre 40% y 70% suele sonar natural en un track."],
  out: ["Salida", "Ajusta el volumen final del plugin. Busca que el pico quede debajo de -3 dB para tener margen en el máster."],
  clip: ["Clipping", "La señal pasó 0 dB y se está deformando. Baja Drive o la perilla de salida hasta que el indicador CLIP no se encienda."],
  gate: ["Gate", "Prende o apaga el corte rítmico sin perder tu patrón. Apagado, la voz pasa entera y solo quedan los efectos."],
  depth: ["Intensidad", "Cuánto baja la voz en los pasos apagados. 100% la silencia por completo; 50% solo la hunde, así el corte se siente más suave y musical."],
  attack: ["Ataque", "Cuánto tarda la voz en entrar en cada paso. Corto da cortes secos y percusivos; largo hace que cada golpe entre como un fade."],
  release: ["Release", "Cuánto tarda la voz en apagarse al final de cada paso. Corto suena a stutter; largo deja colas que se juntan con el delay."],
  swing: ["Swing", "Atrasa los pasos de contratiempo para que el corte tenga groove. Entre 10% y 30% suena a house; más es muy marcado."],
  triplet: ["Tresillo", "Divide el tiempo en tres en vez de dos. Da ese corte que rueda, típico de los breaks de Minimal."],
  pattern: ["Patrón", "Cada cuadro es un paso. Encendido deja pasar la voz, apagado la silencia. Los cuadros con borde marcado caen en el tiempo fuerte."],
};

export const GUIDE = [
  { title: "Ponlo en la pista de la voz", text: "En tu DAW agrega YW Tindrel a la pista donde está tu vocal desde su lista de plugins (en Audacity, desde el menú Efecto). Dale play: las líneas de arriba se mueven con tu voz.", spot: ["scopeBox"] },
  { title: "Elige un preset", text: "Usa las flechas o toca el nombre para abrir la lista. Los presets están ordenados por intensidad: Suave, Medio, Fuerte y Extremo. Es el punto de partida, después lo ajustas a tu track.", spot: ["preset"] },
  { title: "Arma el ritmo con Chop", text: "La perilla Chop decide qué tan rápido se corta la voz (1/16 es lo clásico). Prende o apaga cada paso para armar tu patrón; el cuadro blanco sigue el tempo de tu DAW. El botón Gate lo enciende o apaga.", spot: ["knob-wrap-chop", "pattern"] },
  { title: "Dale forma al corte", text: "Intensidad decide cuánto baja la voz en los pasos apagados. Ataque y Release suavizan la entrada y la salida de cada paso (mira el dibujo). Swing le da groove y Tresillo hace que el corte ruede.", spot: ["gateBox"] },
  { title: "Dale espacio: Delay y Reverb", text: "Delay repite la voz en tiempo; toca el valor de abajo para cambiar la figura (1/8D rueda entre los bombos). Reverb la manda más al fondo. Sube de a poco: el espacio se nota más en el track completo.", spot: ["knob-wrap-delay", "knob-wrap-reverb"] },
  { title: "Dale color: Filter y Drive", text: "Filter al centro no hace nada; a la izquierda oscurece y a la derecha suena a radio. Drive satura para que la voz corte entre los sintes.", spot: ["knob-wrap-filter", "knob-wrap-drive"] },
  { title: "Mézclalo con Mix", text: "Mix decide cuánto efecto se suma a la voz original. Entre 40% y 70% suena natural. Si usas el plugin en un canal de retorno, déjalo en 100%.", spot: ["knob-wrap-mix"] },
  { title: "Cuida el volumen", text: "El medidor muestra la salida del plugin. Si se enciende CLIP, baja Drive o la perilla Out. Lo ideal es que el número quede debajo de -3 dB.", spot: ["meterBox"] },
  { title: "Automatiza en el build", text: "Todas las perillas aparecen como parámetros en tu DAW. Graba movimientos del Filter o del Mix en el build y el drop para que el vocal crezca con el track. Con la ayuda prendida, el recuadro de abajo explica cada control mientras lo tocas.", spot: ["knobs"] },
];

// Steps whose spotlight sits in the upper half: the dialog moves to the bottom for them.
export const GUIDE_LOW_IDS = ["preset", "scopeBox", "pattern", "meterBox"];
