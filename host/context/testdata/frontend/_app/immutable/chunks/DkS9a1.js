import{b as e}from"./Qw8eR2.js";class s{constructor(t){this.t=t}start(t,n){return e(t,n)}}function a(t,n){return new s(t).start(t,n)}export{a};
